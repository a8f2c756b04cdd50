#include "Interface/ToolsMenu.h"

ToolsMenu::ToolsMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Tools"), "ToolsMenu"); }

QToolBar* ToolsMenu::createToolBar() { return makeToolBar("ToolsToolBar", {}); }
