/*
 * Offers the context menu of the textured mesh page and carries out its actions. Changes to the
 * document (rename, copy, remove) are pushed as commands; visibility goes directly to the shared
 * ElementVisibility, and export and properties run through named targets. Copy and remove work on
 * the whole selection, export and visibility on the current element.
 */
#include "Interface/Panels/StereoTexturedMeshListDelegate.h"

#include <QAbstractItemView>
#include <QMenu>

#include "Commands/AddStereoTexturedMeshCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/RemoveStereoTexturedMeshCommand.h"
#include "Commands/RenameStereoTexturedMeshCommand.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Panels/StereoTexturedMeshPropertiesDialog.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

StereoTexturedMeshListDelegate::StereoTexturedMeshListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                                               ElementVisibility* visibility, QObject* parent)
    : ElementListDelegate(document, view, visibility, parent)
{
    // The dialog is a child of the view and is deleted with it. The QPointer then turns null,
    // which the target tests before using it.
    QPointer<StereoTexturedMeshPropertiesDialog> properties =
        new StereoTexturedMeshPropertiesDialog(*document, view);
    setTarget("Properties", [properties](const WorkspaceObjectList& elements) {
        if (!properties || elements.isEmpty())
            return;
        properties->setStereoTexturedMesh(elements.first().toStereoTexturedMesh().get());
        showModeless(properties);
    });
}

std::unique_ptr<QMenu> StereoTexturedMeshListDelegate::createContextMenu(const QPoint& point)
{
    const WorkspaceObject clicked = elementAt(point);
    // A point that hits no element gives no menu, so callers must expect null.
    if (clicked.isNull())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    connect(addAction(*menu, "Rename", tr("Rename")), &QAction::triggered, this,
            &StereoTexturedMeshListDelegate::renameTriggered);
    QAction* visible = addAction(*menu, "Visible", tr("Visible"));
    followVisibility(visible, clicked);
    // Connected after followVisibility, so a check state set in that call does not come back
    // through visibilityTriggered as a user's change.
    connect(visible, &QAction::toggled, this, &StereoTexturedMeshListDelegate::visibilityTriggered);
    connect(addAction(*menu, "MakeCopy", tr("Make copy")), &QAction::triggered, this,
            &StereoTexturedMeshListDelegate::makeCopyTriggered);
    menu->addSeparator();
    connect(addAction(*menu, "Export", tr("Export Textured Mesh"), ":/Icons/ExportTexturedMesh.png"),
            &QAction::triggered, this, &StereoTexturedMeshListDelegate::exportTriggered);
    menu->addSeparator();
    connect(addAction(*menu, "Remove", tr("Remove"), ":/Icons/Remove.png"), &QAction::triggered, this,
            &StereoTexturedMeshListDelegate::removeTriggered);
    menu->addSeparator();
    connect(addAction(*menu, "Properties", tr("Properties"), ":/Icons/Properties.png"), &QAction::triggered, this,
            &StereoTexturedMeshListDelegate::propertiesTriggered);
    // Runs last, when the menu holds all its actions.
    hidePending(*menu);
    return menu;
}

void StereoTexturedMeshListDelegate::rename(const WorkspaceObject& element, const QString& name)
{
    pushCommand(new RenameStereoTexturedMeshCommand(document(), element.toStereoTexturedMesh(), name));
}

// Tries the plain suffix first and numbers only on a clash. For "Roof" with "Roof Copy" and "Roof
// Copy 2" in use, n = 2 gives a used name, n = 3 gives "Roof Copy 3" and the loop ends.
std::string StereoTexturedMeshListDelegate::copyName(const WorkspaceDocument& document, const std::string& source)
{
    std::string name = source + " Copy";
    for (int n = 2; document.isNameUsed(name); ++n)
        name = source + " Copy " + std::to_string(n);
    return name;
}

void StereoTexturedMeshListDelegate::makeCopyTriggered()
{
    for (const WorkspaceObject& element : selectedElements()) {
        const WorkspaceStereoTexturedMeshPtr source = element.toStereoTexturedMesh();
        const auto engine = source->getStereoTexturedMesh();
        // An element with no engine mesh has nothing to copy and is skipped; the rest of the
        // selection still gets its copies.
        if (!engine)
            continue;
        // The copy constructor makes a separate engine mesh, so the new element does not share the
        // source's mesh object. The source's properties go along with it.
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> copy(new VeskBramor::StereoTexturedMesh(*engine));
        WorkspaceStereoTexturedMeshPtr added(new WorkspaceStereoTexturedMesh(copy, source->getProperties()));
        added->setName(copyName(*document(), source->getName()));
        pushCommand(new AddStereoTexturedMeshCommand(document(), added));
    }
}

void StereoTexturedMeshListDelegate::removeTriggered()
{
    const WorkspaceObjectList selected = selectedElements();
    if (selected.isEmpty())
        return;
    // One mesh needs no batch: its own command is already a single undo step.
    if (selected.size() == 1) {
        pushCommand(new RemoveStereoTexturedMeshCommand(document(), selected[0].toStereoTexturedMesh()));
        return;
    }
    // Several removals are gathered in one batch and pushed once, so one undo brings back the
    // whole selection.
    auto* batch = new BatchCommand("Remove Stereo Textured Meshes", false);
    for (const WorkspaceObject& element : selected)
        batch->addCommand(new RemoveStereoTexturedMeshCommand(document(), element.toStereoTexturedMesh()));
    pushCommand(batch);
}

void StereoTexturedMeshListDelegate::exportTriggered()
{
    const WorkspaceObject element = currentElement();
    // The target takes a list, here with the current element alone, even when more are selected.
    if (!element.isNull())
        runTarget("Export", {element});
}

void StereoTexturedMeshListDelegate::visibilityTriggered(bool visible)
{
    const WorkspaceObject element = currentElement();
    // The visibility object may be null; the toggle then does nothing.
    if (!element.isNull() && visibility())
        visibility()->setVisible(element, visible);
}
