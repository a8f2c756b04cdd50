#pragma once
// The title bar the main window's docks use instead of the platform's: a
// bold centred title and a flat close button that closes the dock (the
// bar's parent). Install it with QDockWidget::setTitleBarWidget.
#include <QIcon>
#include <QWidget>

class QLabel;
class QPushButton;

class DockWidgetTitleBar : public QWidget {
    Q_OBJECT
public:
    DockWidgetTitleBar(const QString& title, QWidget* parent = nullptr);
    explicit DockWidgetTitleBar(QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);

    QPushButton* closeButton() const { return mCloseButton; }

private:
    QIcon mCloseIcon;
    int mIconSize = 0;
    QLabel* mTitleLabel = nullptr;
    QPushButton* mCloseButton = nullptr;
};
