#pragma once
// The "Tools" menu of the main window: the project's tools and dialogs.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Menu.h"

class QToolBar;

class ToolsMenu : public Menu {
    Q_OBJECT
public:
    explicit ToolsMenu(QWidget* parent = nullptr);
    // Its tool bar, "ToolsToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
