#pragma once
// The "Export" menu of the main window: the project's elements to files.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Shell/Menu.h"

class QToolBar;

class ExportMenu : public Menu {
    Q_OBJECT
public:
    explicit ExportMenu(QWidget* parent = nullptr);
    // Its tool bar, "ExportToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
