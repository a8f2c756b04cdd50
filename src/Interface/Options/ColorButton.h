#pragma once
// A text-less button whose face shows a colour ("background-color: %1").
// A click opens the colour dialog at the shown colour; a chosen colour
// restyles the button and is emitted as its name ("#rrggbb"); a cancelled
// dialog changes nothing.
#include <QColor>
#include <QPushButton>

#include <functional>

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    // colorText is shown exactly as stored.
    explicit ColorButton(const QString& colorText, QWidget* parent = nullptr);

    QColor color() const { return mColor; }

    // The colour dialog: start colour and parent in, an invalid colour when
    // cancelled. Tests replace it; an empty picker restores the dialog.
    using Picker = std::function<QColor(const QColor& start, QWidget* parent)>;
    static void setPicker(Picker picker);

signals:
    void colorChosen(const QString& name);

private:
    void pick();
    void show(const QString& colorText);

    QColor mColor;
};
