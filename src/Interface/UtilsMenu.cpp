#include "Interface/UtilsMenu.h"

UtilsMenu::UtilsMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Utilities"), "UtilsMenu"); }

QToolBar* UtilsMenu::createToolBar() { return makeToolBar("UtilsToolBar", {}); }
