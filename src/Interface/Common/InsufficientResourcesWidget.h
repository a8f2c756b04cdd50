#pragma once
// A warning line (the style's warning icon and a dark red bold text) that
// hosts show when the machine lacks the resources for the chosen settings.
// It never shows or hides itself.
#include <QPixmap>
#include <QWidget>

class QLabel;

class InsufficientResourcesWidget : public QWidget {
    Q_OBJECT
public:
    explicit InsufficientResourcesWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QPixmap icon() const;
    QString text() const;

public slots:
    void setIcon(const QPixmap& icon);
    void setText(const QString& text);

private:
    QLabel* mIconLabel = nullptr;
    QLabel* mTextLabel = nullptr;
};
