#pragma once
// Why a menu entry cannot act. A disabled entry carries its reason as its
// tip and status tip; enabled again, it gets its own tips back. The menus a
// window watches show their entries' tips, and hovering a disabled entry
// puts its reason in the window's status bar (Qt shows status tips of
// enabled entries only).
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;

class EntryReasons : public QObject {
    Q_OBJECT
public:
    // Enables the entry (unless it is pending) with an empty reason, or
    // disables it with the reason.
    static void setEnabled(QAction* action, const QString& reason);
    // The reason the entry shows while disabled; empty while enabled.
    static QString reason(const QAction* action);

    // Watches the menu and the sub-menus it holds now.
    static void watch(QMenu* menu, QMainWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EntryReasons(QMainWindow* window, QObject* parent);
    void showInStatusBar(const QString& text);

    QPointer<QMainWindow> mWindow;
    bool mShowing = false;
};
