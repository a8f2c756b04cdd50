#pragma once
// A frameless, always-on-top picture with one line of text over it: the
// start-up screen (messages before each start-up stage) and the about box.
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QString>

class Splash : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool mCloseOnClick READ closeOnClick WRITE setCloseOnClick)
public:
    Splash(const QPixmap& picture, QWidget* parent = nullptr);
    ~Splash() override;

    bool closeOnClick() const { return mCloseOnClick; }
    const QString& message() const { return mMessage; }
    const QColor& textColor() const { return mTextColor; }
    const QPointF& textPosition() const { return mTextPosition; }
    const QFont& textFont() const { return mTextFont; }

public slots:
    void setCloseOnClick(bool value) { mCloseOnClick = value; }
    void setTextColorAndPosition(const QColor& color, const QPointF& position);
    // Stores the text, repaints and processes pending events once, so the
    // text shows while the caller goes on.
    void showMessage(const QString& message);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool mCloseOnClick = false;
    QPixmap mPicture;
    QColor mTextColor;
    QString mMessage;
    QPointF mTextPosition;
    QFont mTextFont;
};
