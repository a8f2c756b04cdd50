#pragma once
// The "Edit" menu of the main window: undo, redo and the selection tools.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Menu.h"

class QToolBar;

class EditMenu : public Menu {
    Q_OBJECT
public:
    explicit EditMenu(QWidget* parent = nullptr);
    // Its tool bar, "EditToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
