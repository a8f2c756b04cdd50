/*
 * Builds the context menu for a row of the sparse point cloud list and carries out what its
 * entries ask for. createContextMenu looks up the element under the mouse and wires each action to
 * a slot; the slots shown here then work on currentElement(), not on the clicked element, so they
 * depend on the click having made that row current. Results leave through a rename command, the
 * shared visibility, a box reset or a target run by name. The constructor installs the
 * "Properties" target itself.
 */
#include "Interface/Panels/PointCloudListDelegate.h"

#include <QAbstractItemView>
#include <QMenu>

#include "Commands/RenamePointCloudCommand.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Panels/PointCloudPropertiesDialog.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"

PointCloudListDelegate::PointCloudListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                               ElementVisibility* visibility, QObject* parent)
    : ElementListDelegate(document, view, visibility, parent)
{
    // The dialog is a child of the view and can be deleted with it while the target still exists.
    // The captured QPointer then reads null and the target returns early. One dialog serves every
    // call and is refilled each time.
    QPointer<PointCloudPropertiesDialog> properties = new PointCloudPropertiesDialog(*document, view);
    setTarget("Properties", [properties](const WorkspaceObjectList& elements) {
        if (!properties || elements.isEmpty())
            return;
        properties->setPointCloud(elements.first().toPointCloud().get());
        showModeless(properties);
    });
}

std::unique_ptr<QMenu> PointCloudListDelegate::createContextMenu(const QPoint& point)
{
    const WorkspaceObject clicked = elementAt(point);
    if (clicked.isNull())
        return nullptr;
    // The menu has no parent, so the caller owns it through the returned pointer; a click that
    // hits no element returned null above.
    auto menu = std::make_unique<QMenu>();
    connect(addAction(*menu, "Rename", tr("Rename")), &QAction::triggered, this,
            &PointCloudListDelegate::renameTriggered);
    QAction* visible = addAction(*menu, "Visible", tr("Visible"));
    followVisibility(visible, clicked);
    // Connected after followVisibility, so a check state set during that call does not come back
    // as a visibility change.
    connect(visible, &QAction::toggled, this, &PointCloudListDelegate::visibilityTriggered);
    connect(addAction(*menu, "AdaptBoundingBox", tr("Adapt Bounding Box to points")), &QAction::triggered, this,
            &PointCloudListDelegate::adaptBoundingBox);
    menu->addSeparator();
    connect(addAction(*menu, "ExportCamerasAndPoints", tr("Export cameras and points"), ":/Icons/ExportZuZ.png"),
            &QAction::triggered, this, &PointCloudListDelegate::exportPointsAndCameras);
    menu->addSeparator();
    connect(addAction(*menu, "Properties", tr("Properties"), ":/Icons/Properties.png"), &QAction::triggered, this,
            &PointCloudListDelegate::propertiesTriggered);
    hidePending(*menu);
    return menu;
}

void PointCloudListDelegate::rename(const WorkspaceObject& element, const QString& name)
{
    pushCommand(new RenamePointCloudCommand(document(), element.toPointCloud(), name));
}

void PointCloudListDelegate::visibilityTriggered(bool visible)
{
    const WorkspaceObject element = currentElement();
    if (!element.isNull() && visibility())
        visibility()->setVisible(element, visible);
}

void PointCloudListDelegate::adaptBoundingBox()
{
    const WorkspaceObject element = currentElement();
    if (element.isNull())
        return;
    // Calling an empty std::function throws, hence the test. The box is shown first so that the
    // fit below happens on a visible box.
    if (mShowWorkspaceBox)
        mShowWorkspaceBox();
    resetBoundingBox(element.toPointCloud());
}

void PointCloudListDelegate::exportPointsAndCameras()
{
    runTarget("ExportCamerasAndPoints", {currentElement()});
}
