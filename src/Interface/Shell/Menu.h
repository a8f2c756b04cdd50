#pragma once
// The base of the main window's menus. A menu creates its actions once; a
// menu with a tool bar builds it on request from a subset of them, so that
// the menu entry and the tool-bar button are the same QAction. The menu owns
// its tool bar: destroying the menu destroys the tool bar it made.
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

class QToolBar;

class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);
    ~Menu() override;

    // The tool bar this menu made, null until then.
    QToolBar* ownToolBar() const;

protected:
    // The title (with its mnemonic) and the object name; the menu's entry in
    // the menu bar is named after it too ("<name>Action").
    void setIdentity(const QString& title, const QString& objectName);
    // An action of this menu, named "<menu object name>/<key>".
    QAction* createAction(const QString& key, const QString& text, const QString& icon = QString(),
                          const QKeySequence& shortcut = QKeySequence(), const QString& statusTip = QString());
    // With the platform's keys for the standard key; where the platform
    // has none (Qt's generic themes give no Save As or Quit), the fallback.
    QAction* createAction(const QString& key, const QString& text, const QString& icon,
                          QKeySequence::StandardKey shortcut, const QString& statusTip = QString(),
                          const QKeySequence& fallback = QKeySequence());
    // A tool bar titled like the menu, parented to it and kept as its own;
    // actions are added in order, a null entry is a separator.
    QToolBar* makeToolBar(const QString& objectName, const QList<QAction*>& actions);

private:
    QPointer<QObject> mToolBar; // a QToolBar
};
