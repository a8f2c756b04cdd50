/*
 * Hosts one document's navigator in a dock with a custom title bar.
 */
#include "Interface/WorkspaceNavigatorDock.h"

#include "Interface/DockWidgetTitleBar.h"
#include "Interface/WorkspaceNavigatorWidget.h"

WorkspaceNavigatorDock::WorkspaceNavigatorDock(WorkspaceDocument& document, QWidget* parent) : QDockWidget(parent)
{
    // QMainWindow::saveState() identifies docks by object name, so renaming this one loses its
    // saved place.
    setObjectName("Interface/WorkspaceNavigatorDock");
    setWindowTitle(tr("Navigator"));
    mNavigator = new WorkspaceNavigatorWidget(document);
    setWidget(mNavigator);
    setTitleBarWidget(new DockWidgetTitleBar(tr("Workspace navigator"), this));
}
