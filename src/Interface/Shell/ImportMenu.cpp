#include "Interface/Shell/ImportMenu.h"

ImportMenu::ImportMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Import"), "ImportMenu"); }

