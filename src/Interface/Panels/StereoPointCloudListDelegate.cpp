/*
 * Builds the context menu of the dense cloud list and carries out its entries. The menu depends on
 * the whole selection, while the clicked element sets the Visible check box and the exported row.
 * Renaming, copying, removing and unstructuring push undo commands, merging builds its command in
 * a job, and the dialogs are run as targets found by name. The slots test the selection again,
 * since they read it when the entry is triggered and not when the menu was built.
 */
#include "Interface/Panels/StereoPointCloudListDelegate.h"

#include <QAbstractItemView>
#include <QMenu>

#include "Interface/Common/JobRunner.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/FilterStereoPointsCommand.h"
#include "Commands/MergeStereoPointCloudsCommand.h"
#include "Commands/RemoveStereoPointCloudCommand.h"
#include "Commands/RenameStereoPointCloudCommand.h"
#include "DozuViD/Camera.h"
#include "Interface/Panels/ElementListModel.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Panels/StereoPointCloudPropertiesDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceView.h"

namespace {

// An element without an engine cloud counts as unstructured. makeUnstructuredActionTriggered
// relies on this: once the answer is true, it dereferences the engine cloud without a test of its
// own.
bool isStructuredCloud(const WorkspaceObject& element)
{
    const auto cloud = element.toStereoPointCloud()->getStereoPointCloud();
    return cloud && cloud->hasVisibility();
}

// One camera with neighbours is enough. The camera list can hold null entries, which are passed
// over.
bool hasCameraWithNeighbours(const WorkspaceObject& element)
{
    const auto cloud = element.toStereoPointCloud()->getStereoPointCloud();
    if (!cloud)
        return false;
    for (const auto& camera : cloud->getCameras())
        if (camera && camera->hasNeighbors())
            return true;
    return false;
}

} // namespace

StereoPointCloudListDelegate::StereoPointCloudListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                                           ElementVisibility* visibility, QObject* parent)
    : ElementListDelegate(document, view, visibility, parent)
{
    // The dialog belongs to the view and may go before the target that uses it; the QPointer lets
    // the target notice this and do nothing.
    QPointer<StereoPointCloudPropertiesDialog> properties = new StereoPointCloudPropertiesDialog(*document, view);
    setTarget("Properties", [properties](const WorkspaceObjectList& elements) {
        if (!properties || elements.isEmpty())
            return;
        properties->setStereoPointCloud(elements.first().toStereoPointCloud());
        showModeless(properties);
    });
}

std::unique_ptr<QMenu> StereoPointCloudListDelegate::createContextMenu(const QPoint& point)
{
    const WorkspaceObjectList selected = selectedElements();
    const WorkspaceObject clicked = elementAt(point);
    // Both are needed: the flags below describe the selection, while followVisibility and the
    // export row need an element under the pointer.
    if (selected.isEmpty() || clicked.isNull())
        return nullptr;
    const int n = selectionCount();
    // Both flags start true and drop to false at the first cloud that fails. Of three clouds with
    // one unstructured, allStructured ends false, and the menu offers "Make structured" for the
    // whole selection. The selection is not empty here, so neither flag can stay true for want of
    // clouds.
    bool allStructured = true, allWithNeighbours = true;
    for (const WorkspaceObject& element : selected) {
        allStructured = allStructured && isStructuredCloud(element);
        allWithNeighbours = allWithNeighbours && hasCameraWithNeighbours(element);
    }
    // Cameras can come from the document or from the clouds themselves. With none in the document,
    // each selected cloud must have a camera with neighbours: if one of two clouds lacks it, the
    // entry is greyed out.
    const bool canStructure = getNumberOfCameras(*document(), false) > 0 || allWithNeighbours;

    auto menu = std::make_unique<QMenu>();
    QAction* merge = addAction(*menu, "Merge", tr("Merge"), ":/Icons/ExportStereoPoints.png");
    merge->setEnabled(n >= 2);
    connect(merge, &QAction::triggered, this, &StereoPointCloudListDelegate::mergeTriggered);
    QAction* rename = addAction(*menu, "Rename", tr("Rename"));
    rename->setEnabled(n == 1);
    connect(rename, &QAction::triggered, this, &StereoPointCloudListDelegate::renameTriggered);
    connect(addAction(*menu, "MakeCopy", tr("Make copy")), &QAction::triggered, this,
            &StereoPointCloudListDelegate::makeCopyTriggered);
    QAction* visible = addAction(*menu, "Visible", tr("Visible"));
    followVisibility(visible, clicked);
    // Connected only after followVisibility, so that setting up the check box does not switch the
    // selected clouds.
    connect(visible, &QAction::toggled, this, &StereoPointCloudListDelegate::visibilityTriggered);
    connect(addAction(*menu, "Remove", tr("Remove"), ":/Icons/Remove.png"), &QAction::triggered, this,
            &StereoPointCloudListDelegate::removeTriggered);
    QAction* transform = addAction(*menu, "Transform", tr("Transform"), ":/Icons/WorldTransform.png");
    transform->setVisible(n == 1);
    connect(transform, &QAction::triggered, this, &StereoPointCloudListDelegate::transformTriggered);
    menu->addSeparator();
    QAction* exportCloud = addAction(*menu, "Export", tr("Export"), ":/Icons/ExportStereoPoints.png");
    exportCloud->setEnabled(n == 1);
    // The row is taken while the pointer position is at hand and captured by value, so Export acts
    // on the clicked row even if the current element is another one.
    const int row = view()->indexAt(point).row();
    connect(exportCloud, &QAction::triggered, this, [this, row] { exportTriggered(row); });
    QAction* makeStructured = addAction(*menu, "MakeStructured", tr("Make structured"), ":/Icons/CameraList.png");
    // This entry and "Make unstructured" test opposite conditions, so a selection is offered one
    // of them and a mixed one counts as not structured.
    makeStructured->setVisible(!allStructured);
    makeStructured->setEnabled(canStructure);
    connect(makeStructured, &QAction::triggered, this, &StereoPointCloudListDelegate::makeStructuredActionTriggered);
    QAction* makeUnstructured =
        addAction(*menu, "MakeUnstructured", tr("Make unstructured"), ":/Icons/CameraList.png");
    makeUnstructured->setVisible(allStructured);
    connect(makeUnstructured, &QAction::triggered, this,
            &StereoPointCloudListDelegate::makeUnstructuredActionTriggered);
    menu->addSeparator();
    QAction* decimate = addAction(*menu, "Decimate", tr("Decimate"));
    decimate->setVisible(n == 1);
    connect(decimate, &QAction::triggered, this, &StereoPointCloudListDelegate::decimateTriggered);
    QAction* densify = addAction(*menu, "Densify", tr("Densify"));
    // Densify is left out of the menu when it does not apply, while "Confidence Info" below stays
    // in it greyed out under the same condition.
    densify->setVisible(n == 1 && allStructured);
    connect(densify, &QAction::triggered, this, &StereoPointCloudListDelegate::densifyTriggered);
    QAction* confidenceInfo = addAction(*menu, "ConfidenceInfo", tr("Confidence Info"));
    confidenceInfo->setEnabled(n == 1 && allStructured);
    connect(confidenceInfo, &QAction::triggered, this, &StereoPointCloudListDelegate::confidenceInfoTriggered);
    menu->addSeparator();
    QAction* properties = addAction(*menu, "Properties", tr("Properties"), ":/Icons/Properties.png");
    properties->setEnabled(n == 1);
    connect(properties, &QAction::triggered, this, &StereoPointCloudListDelegate::propertiesTriggered);
    hidePending(*menu);
    return menu;
}

void StereoPointCloudListDelegate::rename(const WorkspaceObject& element, const QString& name)
{
    pushCommand(new RenameStereoPointCloudCommand(document(), element.toStereoPointCloud(), name));
}

void StereoPointCloudListDelegate::mergeTriggered()
{
    QVector<WorkspaceStereoPointCloudPtr> clouds;
    for (const WorkspaceObject& element : selectedElements())
        clouds.append(element.toStereoPointCloud());
    // The clouds are captured by value, so the job does not depend on the selection staying as it
    // is. With fewer than two clouds there is nothing to merge and no job starts.
    if (clouds.size() >= 2)
        JobRunner(InterfaceServices(*document()), tr("Working..."))
            .startEdit([clouds] { return new MergeStereoPointCloudsCommand(clouds); },
                       tr("The dense clouds were not merged"));
}

void StereoPointCloudListDelegate::makeCopyTriggered()
{
    for (const WorkspaceObject& element : selectedElements()) {
        const WorkspaceStereoPointCloudPtr source = element.toStereoPointCloud();
        const auto engine = source->getStereoPointCloud();
        // A cloud without engine data is passed over, and the rest of the selection is still
        // copied.
        if (!engine)
            continue;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> copy(new VeskBramor::StereoPointCloud(*engine));
        WorkspaceStereoPointCloudPtr added(new WorkspaceStereoPointCloud(copy, source->getProperties()));
        added->setName(
            document()->makeUniqueName(tr("%1 Copy").arg(ElementListModel::nameOf(element)).toStdString()));
        // The push stays inside the loop: each copy is handed over before the next name is made
        // unique, which matters when two selected clouds share a name such as "Scan" and both ask
        // for "Scan Copy".
        pushCommand(new AddStereoPointCloudCommand(document(), added));
    }
}

void StereoPointCloudListDelegate::removeTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    // One batch for the whole selection, also for a single cloud, so that one undo step covers the
    // removal.
    auto* batch = new BatchCommand("Remove Dense Point Clouds", false);
    for (const WorkspaceObject& element : selected)
        batch->addCommand(new RemoveStereoPointCloudCommand(document(), element.toStereoPointCloud()));
    pushCommand(batch);
}

void StereoPointCloudListDelegate::visibilityTriggered(bool visible)
{
    if (!visibility())
        return;
    // The new state goes to the whole selection, although the check box showed only the clicked
    // cloud's: unchecking it with three clouds selected hides all three, whatever each showed
    // before.
    for (const WorkspaceObject& element : selectedElements())
        visibility()->setVisible(element, visible);
}

void StereoPointCloudListDelegate::transformTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (!selected.isEmpty())
        runTarget("Transform", {selected.first()});
}

void StereoPointCloudListDelegate::exportTriggered(int row)
{
    // The element is looked up from the row only when the entry is triggered. Without a model it
    // is null, and nothing is exported.
    const WorkspaceObject element = model() ? model()->element(model()->index(row)) : WorkspaceObject();
    if (!element.isNull())
        runTarget("Export", {element});
}

void StereoPointCloudListDelegate::makeStructuredActionTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    // When runTarget returns false the bounding box is left alone.
    if (selected.isEmpty() || !runTarget("MakeStructured", selected))
        return;
    // Whatever the dialog did, the box fits the sparse cloud again.
    const QVector<WorkspacePointCloudPtr> sparse = document()->pointClouds();
    // With several sparse clouds the first one sets the box; with none the box stays as it is.
    if (!sparse.isEmpty())
        resetBoundingBox(sparse.first());
}

void StereoPointCloudListDelegate::makeUnstructuredActionTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    for (const WorkspaceObject& element : selected) {
        // The selection is read afresh, so the structure is tested for each cloud again; this also
        // guards the dereference below.
        if (!isStructuredCloud(element))
            continue;
        const WorkspaceStereoPointCloudPtr cloud = element.toStereoPointCloud();
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> copy(
            new VeskBramor::StereoPointCloud(*cloud->getStereoPointCloud()));
        // The lists are emptied on the copy, so the present cloud keeps its cameras while the
        // command receives the element and its replacement.
        copy->setCameras({}, {});
        pushCommand(new FilterStereoPointsCommand(tr("Unstructure Point Cloud"), cloud, copy, true));
    }
    // Called once after the loop, so the view is updated with all the replacements pushed. It also
    // runs when each cloud was skipped.
    document()->context().viewport().showBestAvailableObjects(false);
}

void StereoPointCloudListDelegate::decimateTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    // The menu shows this entry for one cloud only. The test covers a selection emptied since
    // then, for which first() would not be valid; densifying and the confidence info do the same.
    if (!selected.isEmpty())
        runTarget("Decimate", {selected.first()});
}

void StereoPointCloudListDelegate::densifyTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (!selected.isEmpty())
        runTarget("Densify", {selected.first()});
}

void StereoPointCloudListDelegate::confidenceInfoTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (!selected.isEmpty())
        runTarget("ConfidenceInfo", {selected.first()});
}
