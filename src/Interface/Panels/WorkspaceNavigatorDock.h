#pragma once
// The "Navigator" dock of the main window: the workspace navigator, the
// project files of the open project's folder with their contents, under a
// title bar of its own ("Workspace navigator").
#include <QDockWidget>

class InterfaceServices;
class WorkspaceNavigatorWidget;

class WorkspaceNavigatorDock : public QDockWidget {
    Q_OBJECT
public:
    // The services' document (not owned) outlives the dock.
    explicit WorkspaceNavigatorDock(const InterfaceServices& services, QWidget* parent = nullptr);

    WorkspaceNavigatorWidget* navigatorWidget() const { return mNavigator; }

private:
    WorkspaceNavigatorWidget* mNavigator;
};
