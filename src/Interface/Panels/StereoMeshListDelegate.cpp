/*
 * Builds the context menu of the mesh list and carries out its entries on the current or the
 * selected meshes. Renaming, copying, removing and unstructuring push undo commands, while Export,
 * MakeStructured, Transform and Properties run targets found by name, of which the constructor
 * sets Properties. Volume computation and point extraction go through a job runner: the first
 * continues in a completion handler, the second waits for its result and pushes it here.
 */
#include "Interface/Panels/StereoMeshListDelegate.h"

#include <QAbstractItemView>
#include <QMenu>

#include "Interface/Common/JobRunner.h"
#include "Commands/AddStereoMeshCommand.h"
#include "Commands/AddStereoPointCloudCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/ComputeMeshVolumeCommand.h"
#include "Commands/FilterStereoMeshCommand.h"
#include "Commands/RemoveStereoMeshCommand.h"
#include "Commands/RenameStereoMeshCommand.h"
#include "Interface/Panels/ElementListModel.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Panels/StereoMeshPropertiesDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceView.h"

StereoMeshListDelegate::StereoMeshListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                               ElementVisibility* visibility, QObject* parent)
    : ElementListDelegate(document, view, visibility, parent)
{
    // One dialog serves the whole list and is refilled for each mesh. It is a child of the view
    // and can be deleted with it while the target still exists; the QPointer then reads null,
    // where a plain pointer would dangle.
    QPointer<StereoMeshPropertiesDialog> properties = new StereoMeshPropertiesDialog(*document, view);
    setTarget("Properties", [properties](const WorkspaceObjectList& elements) {
        if (!properties || elements.isEmpty())
            return;
        properties->setStereoMesh(elements.first().toStereoMesh());
        showModeless(properties);
    });
}

std::unique_ptr<QMenu> StereoMeshListDelegate::createContextMenu(const QPoint& point)
{
    const WorkspaceObject clicked = elementAt(point);
    if (clicked.isNull())
        return nullptr;
    // The clicked mesh alone decides between the structured and unstructured entries, also for a
    // larger selection. With a structured mesh clicked and an unstructured one selected beside it,
    // the menu offers "Make unstructured", and the slot skips the second mesh. An element without
    // an engine mesh counts as unstructured.
    const auto engine = clicked.toStereoMesh()->getStereoMesh();
    const bool structured = engine && engine->hasVisibility();
    const bool single = selectionCount() == 1;

    auto menu = std::make_unique<QMenu>();
    QAction* rename = addAction(*menu, "Rename", tr("Rename"));
    rename->setVisible(single);
    connect(rename, &QAction::triggered, this, &StereoMeshListDelegate::renameTriggered);
    QAction* visible = addAction(*menu, "Visible", tr("Visible"));
    followVisibility(visible, clicked);
    // Connected after followVisibility, so that a check state set there does not come back as a
    // user's toggle and run visibilityTriggered.
    connect(visible, &QAction::toggled, this, &StereoMeshListDelegate::visibilityTriggered);
    QAction* copy = addAction(*menu, "MakeCopy", tr("Make copy"));
    copy->setVisible(single);
    connect(copy, &QAction::triggered, this, &StereoMeshListDelegate::makeCopyActionTriggered);
    menu->addSeparator();
    QAction* exportMesh = addAction(*menu, "Export", tr("Export Mesh"), ":/Icons/ExportMesh.png");
    exportMesh->setVisible(single);
    connect(exportMesh, &QAction::triggered, this, &StereoMeshListDelegate::exportTriggered);
    QAction* volume = addAction(*menu, "ComputeVolume", tr("Compute Volume Mesh"));
    volume->setEnabled(structured);
    connect(volume, &QAction::triggered, this, &StereoMeshListDelegate::computeVolumeMeshTriggered);
    QAction* makeStructured = addAction(*menu, "MakeStructured", tr("Make structured"), ":/Icons/CameraList.png");
    makeStructured->setVisible(!structured);
    // An unstructured mesh keeps the entry when the document has no cameras, but greyed out.
    makeStructured->setEnabled(getNumberOfCameras(*document(), false) > 0);
    connect(makeStructured, &QAction::triggered, this, &StereoMeshListDelegate::makeStructuredActionTriggered);
    QAction* makeUnstructured =
        addAction(*menu, "MakeUnstructured", tr("Make unstructured"), ":/Icons/CameraList.png");
    makeUnstructured->setVisible(structured);
    connect(makeUnstructured, &QAction::triggered, this, &StereoMeshListDelegate::makeUnstructuredActionTriggered);
    connect(addAction(*menu, "Transform", tr("Transform"), ":/Icons/WorldTransform.png"), &QAction::triggered, this,
            &StereoMeshListDelegate::transformTriggered);
    connect(addAction(*menu, "ExtractPointCloud", tr("Extract point cloud")), &QAction::triggered, this,
            &StereoMeshListDelegate::extractPointCloudTriggered);
    menu->addSeparator();
    connect(addAction(*menu, "Remove", tr("Remove"), ":/Icons/Remove.png"), &QAction::triggered, this,
            &StereoMeshListDelegate::removeTriggered);
    menu->addSeparator();
    QAction* properties = addAction(*menu, "Properties", tr("Properties"), ":/Icons/Properties.png");
    properties->setVisible(single);
    connect(properties, &QAction::triggered, this, &StereoMeshListDelegate::propertiesTriggered);
    hidePending(*menu);
    return menu;
}

void StereoMeshListDelegate::rename(const WorkspaceObject& element, const QString& name)
{
    pushCommand(new RenameStereoMeshCommand(document(), element.toStereoMesh(), name));
}

void StereoMeshListDelegate::makeCopyActionTriggered()
{
    const WorkspaceObject element = currentElement();
    if (element.isNull())
        return;
    const WorkspaceStereoMeshPtr source = element.toStereoMesh();
    const auto engine = source->getStereoMesh();
    // The element can exist without an engine mesh, and then there is nothing to copy.
    if (!engine)
        return;
    // The copy constructor makes a separate engine mesh, so the new element does not share the
    // source's object. The properties are passed along with it. For a source named "Roof" the
    // proposed name is "Roof Copy", which makeUniqueName settles against the document before the
    // command is pushed.
    VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*engine));
    WorkspaceStereoMeshPtr added(new WorkspaceStereoMesh(copy, source->getProperties()));
    added->setName(document()->makeUniqueName(tr("%1 Copy").arg(ElementListModel::nameOf(element)).toStdString()));
    pushCommand(new AddStereoMeshCommand(document(), added));
}

void StereoMeshListDelegate::removeTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    // A single mesh is removed by its own command. Several go into one batch, so that removing
    // three meshes is one undo step and not three.
    if (selected.size() == 1) {
        pushCommand(new RemoveStereoMeshCommand(document(), selected[0].toStereoMesh()));
        return;
    }
    auto* batch = new BatchCommand("Remove Meshes", false);
    for (const WorkspaceObject& element : selected)
        batch->addCommand(new RemoveStereoMeshCommand(document(), element.toStereoMesh()));
    pushCommand(batch);
}

void StereoMeshListDelegate::exportTriggered()
{
    const WorkspaceObject element = currentElement();
    if (!element.isNull())
        runTarget("Export", {element});
}

void StereoMeshListDelegate::visibilityTriggered(bool visible)
{
    const WorkspaceObject element = currentElement();
    if (!element.isNull() && visibility())
        visibility()->setVisible(element, visible);
}

void StereoMeshListDelegate::computeVolumeMeshTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    // The job may outlive the selection it was started from, so it gets its own list of mesh
    // pointers, which keeps the meshes alive until the job and its handler are done.
    QVector<WorkspaceStereoMeshPtr> meshes;
    for (const WorkspaceObject& element : selected)
        meshes.append(element.toStereoMesh());
    // Once computed, the last mesh is shown alone, lit, with its volume.
    WorkspaceDocument* target = document();
    // The runner is a temporary, and neither lambda captures this: the work needs only the mesh
    // list, and the handler only the list and the document pointer. Code added to either must not
    // reach for the delegate's selection, which can have changed by then.
    JobRunner(InterfaceServices(*target), tr("Computing Mesh Volume..."))
        .startEdit([meshes] { return ComputeMeshVolumeCommand::computeEdit(meshes, "Compute Mesh Volume"); },
                   tr("The mesh volume was not computed"), [target, meshes](const VeskCore::JobResultBase& done) {
                       // Without success the view keeps its present objects, lighting and volume
                       // display.
                       if (!done.succeeded())
                           return;
                       WorkspaceView& view = target->context().viewport();
                       // The selection was checked to be non-empty, so back() is valid; with
                       // meshes A, B and C selected, C is the one shown.
                       view.showOnly(WorkspaceObject(meshes.back()));
                       view.setLightingEnabled(true);
                       view.setShowMeshVolume(true);
                   });
}

void StereoMeshListDelegate::makeStructuredActionTriggered() { runTarget("MakeStructured", selectedElements()); }

void StereoMeshListDelegate::makeUnstructuredActionTriggered()
{
    for (const WorkspaceObject& element : selectedElements()) {
        const WorkspaceStereoMeshPtr mesh = element.toStereoMesh();
        const auto engine = mesh->getStereoMesh();
        // Meshes without visibility are passed over, so a mixed selection pushes commands only for
        // the structured ones.
        if (!engine || !engine->hasVisibility())
            continue;
        // The visibility is cleared on a copy, which leaves the present engine mesh untouched; the
        // command receives the element together with its replacement. Each mesh gets its own
        // command here, not a shared batch as in removal.
        VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*engine));
        copy->clearVisibility();
        pushCommand(new FilterStereoMeshCommand(tr("Unstructure Stereo Mesh"), mesh, copy, true));
    }
}

void StereoMeshListDelegate::transformTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    // The target gets one mesh. The menu offers the entry for a selection of any size, and of
    // several meshes the first is used.
    if (!selected.isEmpty())
        runTarget("Transform", {selected.first()});
}

// Static, with all its input in the parameters, so that it can run on a worker without touching
// the delegate or its view. It only builds commands and pushes none; the caller owns the returned
// batch, which is empty when none of the meshes has an engine mesh.
UndoCommand* StereoMeshListDelegate::extractPointClouds(WorkspaceDocument& document, const WorkspaceObjectList& meshes)
{
    auto* batch = new BatchCommand(tr("Extract stereo point clouds"), false);
    const VeskCore::Settings* settings = document.context().settings();
    for (const WorkspaceObject& element : meshes) {
        const auto engine = element.toStereoMesh()->getStereoMesh();
        if (!engine)
            continue;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(
            new VeskBramor::StereoPointCloud(*engine, settings, true));
        // A mesh named "Part" asks for "Part point cloud". The settled name is given to both the
        // engine cloud and the workspace element, so that the two agree.
        const std::string name =
            document.makeUniqueName(QString("%1 point cloud").arg(ElementListModel::nameOf(element)).toStdString());
        cloud->setName(name);
        WorkspaceStereoPointCloudPtr added(new WorkspaceStereoPointCloud(cloud));
        added->setName(name);
        batch->addCommand(new AddStereoPointCloudCommand(&document, added));
    }
    return batch;
}

void StereoMeshListDelegate::extractPointCloudTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    // The job builds the step on a worker; only the GUI thread pushes it.
    WorkspaceDocument* target = document();
    const JobRunner runner(InterfaceServices(*target), tr("Extracting points..."));
    // The selection is read before the job starts and captured by value, so the worker does not
    // query the view. The step travels in a unique_ptr, which deletes it if the result is dropped
    // before it is pushed.
    auto step = runner.wait([target, selected] { return std::unique_ptr<UndoCommand>(extractPointClouds(*target, selected)); });
    // This test has to come before step.value is used, since a failed job has no step to hand
    // over.
    if (runner.reportFailure(step, tr("The points were not extracted")))
        return;
    // release() gives up the unique_ptr's ownership, so the pushed command is not deleted when the
    // result goes out of scope.
    pushCommand(step.value->release());
}
