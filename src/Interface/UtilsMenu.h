#pragma once
// The "Utilities" menu of the main window: stand-alone utilities and the batch dialog.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Menu.h"

class QToolBar;

class UtilsMenu : public Menu {
    Q_OBJECT
public:
    explicit UtilsMenu(QWidget* parent = nullptr);
    // Its tool bar, "UtilsToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
