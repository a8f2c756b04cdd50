#pragma once
// The "Scene" menu of the main window: how the 3-D view shows the project.
// Its entries come with the tools they start; until then the menu stands in
// the menu bar, hidden, with its title and name.
#include "Interface/Menu.h"

class QToolBar;

class SceneMenu : public Menu {
    Q_OBJECT
public:
    explicit SceneMenu(QWidget* parent = nullptr);
    // Its tool bar, "SceneToolBar"; called once by the main window.
    QToolBar* createToolBar();
};
