#include "Interface/Shell/ExportMenu.h"

ExportMenu::ExportMenu(QWidget* parent) : Menu(parent) { setIdentity(tr("&Export"), "ExportMenu"); }

QToolBar* ExportMenu::createToolBar() { return makeToolBar("ExportToolBar", {}); }
