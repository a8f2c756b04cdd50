/*
 * Builds the navigator from the given services and hands it to the dock, which owns it from
 * setWidget on, under a custom title bar.
 */
#include "Interface/Panels/WorkspaceNavigatorDock.h"

#include "Interface/Common/DockWidgetTitleBar.h"
#include "Interface/Panels/WorkspaceNavigatorWidget.h"

WorkspaceNavigatorDock::WorkspaceNavigatorDock(const InterfaceServices& services, QWidget* parent) : QDockWidget(parent)
{
    setObjectName("Interface/WorkspaceNavigatorDock");
    setWindowTitle(tr("Navigator"));
    mNavigator = new WorkspaceNavigatorWidget(services);
    setWidget(mNavigator);
    setTitleBarWidget(new DockWidgetTitleBar(tr("Workspace navigator"), this));
}
