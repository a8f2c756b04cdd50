/*
 * Builds the menu in two stages: the constructor makes the full-screen action, and populate() adds
 * it with the toggle actions of the docks and bars that exist by then.
 */
#include "Interface/Shell/ViewMenu.h"

#include <QDockWidget>
#include <QToolBar>

#include "Interface/Shell/MainWindow.h"

ViewMenu::ViewMenu(MainWindow* parent) : Menu(parent), mWindow(parent)
{
    setIdentity(tr("&View"), "ViewMenu");
    mFullscreen = createAction("Fullscreen", tr("Fullscreen"));
    mFullscreen->setCheckable(true);
    // Set before populate() connects toggled, so taking over the window's present state does not
    // switch it.
    mFullscreen->setChecked(parent->isFullScreen());
}

void ViewMenu::populate()
{
    addAction(mFullscreen);
    addSeparator();
    // Relies on the dock ids being consecutive between these two; an id without a dock is passed
    // over.
    for (int id = MainWindow::ProjectDockId; id <= MainWindow::MeasurementsDockId; ++id)
        if (QDockWidget* dock = mWindow->dockWidget(id)) {
            addAction(dock->toggleViewAction());
            // A dock shown again among tabbed docks comes to the front.
            connect(dock->toggleViewAction(), &QAction::triggered, dock, [dock](bool shown) {
                // triggered comes from the user's choice, not from a change of visibility made in
                // code, which therefore raises nothing.
                if (shown)
                    dock->raise();
            });
        }
    addSeparator();
    const int bars[] = {MainWindow::FilesToolBarId, MainWindow::ProjectToolBarId, MainWindow::ExportToolBarId,
                        MainWindow::EditToolBarId,  MainWindow::SceneToolBarId,   MainWindow::ToolsToolBarId,
                        MainWindow::UtilsToolBarId, MainWindow::HelpToolBarId};
    for (int id : bars)
        if (QToolBar* bar = mWindow->toolBar(id))
            addAction(bar->toggleViewAction());
    connect(mFullscreen, &QAction::toggled, mWindow, &MainWindow::toggleFullScreen);
}
