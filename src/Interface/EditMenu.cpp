#include "Interface/EditMenu.h"

EditMenu::EditMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Edit"), "EditMenu"); }

QToolBar* EditMenu::createToolBar() { return makeToolBar("EditToolBar", {}); }
