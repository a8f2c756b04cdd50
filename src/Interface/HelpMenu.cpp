/*
 * Sets the menu's title and name; its tool bar gets no entries.
 */
#include "Interface/HelpMenu.h"

HelpMenu::HelpMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Help"), "HelpMenu"); }

QToolBar* HelpMenu::createToolBar() { return makeToolBar("HelpToolBar", {}); }
