#pragma once
// The "View" menu: full screen, and the show/hide entries of the docks and
// tool bars (Qt's toggle-view actions, which follow their visibility).
#include "Interface/Shell/Menu.h"

class MainWindow;

class ViewMenu : public Menu {
    Q_OBJECT
public:
    explicit ViewMenu(MainWindow* parent);

    // Fills the menu; run once, after the docks and tool bars are registered.
    void populate();

    QAction* fullscreenAction() const { return mFullscreen; }

private:
    MainWindow* mWindow;
    QAction* mFullscreen;
};
