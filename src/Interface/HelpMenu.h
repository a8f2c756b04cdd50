#pragma once
// The "Help" menu of the main window: the manual, web pages and the about box.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Menu.h"

class QToolBar;

class HelpMenu : public Menu {
    Q_OBJECT
public:
    explicit HelpMenu(QWidget* parent = nullptr);
    // Its tool bar, "HelpToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
