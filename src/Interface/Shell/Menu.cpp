/*
 * Builds a menu's actions and its tool bar. Call setIdentity first: createAction puts the menu's
 * object name into each action's name, and makeToolBar captions the bar with the menu's title.
 * Both read these once, so a later change doesn't reach actions or bars already made.
 */
#include "Interface/Shell/Menu.h"

#include <QIcon>
#include <QToolBar>

Menu::Menu(QWidget* parent) : QMenu(parent) {}

Menu::~Menu()
{
    // The main window reparents the tool bar; it still goes with its menu.
    delete mToolBar.data();
}

QToolBar* Menu::ownToolBar() const { return static_cast<QToolBar*>(mToolBar.data()); }

void Menu::setIdentity(const QString& title, const QString& objectName)
{
    setTitle(title);
    setObjectName(objectName);
    menuAction()->setObjectName(objectName + "Action");
}

QAction* Menu::createAction(const QString& key, const QString& text, const QString& icon,
                            const QKeySequence& shortcut, const QString& statusTip)
{
    auto* action = new QAction(text, this);
    // With object name "EditMenu" and key "undo", the action is named "EditMenu/undo".
    action->setObjectName(objectName() + "/" + key);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (!statusTip.isEmpty())
        action->setStatusTip(statusTip);
    return action;
}

QAction* Menu::createAction(const QString& key, const QString& text, const QString& icon,
                            QKeySequence::StandardKey shortcut, const QString& statusTip,
                            const QKeySequence& fallback)
{
    QAction* action = createAction(key, text, icon, QKeySequence(), statusTip);
    action->setShortcuts(shortcut);
    // A standard key can have no binding on the current platform, which leaves the list empty;
    // only then does the fallback apply.
    if (action->shortcuts().isEmpty() && !fallback.isEmpty())
        action->setShortcut(fallback);
    return action;
}

QToolBar* Menu::makeToolBar(const QString& objectName, const QList<QAction*>& actions)
{
    auto* bar = new QToolBar(title(), this);
    mToolBar = bar;
    bar->setObjectName(objectName);
    for (QAction* action : actions) {
        // A null entry in the list stands for a separator, so the list's order is the bar's
        // layout.
        if (action)
            bar->addAction(action);
        else
            bar->addSeparator();
    }
    return bar;
}
