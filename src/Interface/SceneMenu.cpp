/*
 * Gives the menu its title and object name and makes its tool bar from an empty list.
 */
#include "Interface/SceneMenu.h"

SceneMenu::SceneMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Scene"), "SceneMenu"); }

QToolBar* SceneMenu::createToolBar() { return makeToolBar("SceneToolBar", {}); }
