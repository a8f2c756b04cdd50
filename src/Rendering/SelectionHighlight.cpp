/*
 * Carries selection masks from the selection manager to the render objects. Each mask change runs
 * refresh(), which flattens the selection into element parts, empties the masks of elements that
 * dropped out, and pushes the current masks. The list of elements shown last time is the only
 * memory between runs, and it is what makes the clearing possible.
 */
#include "Rendering/SelectionHighlight.h"

#include <algorithm>

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/StereoTexturedMeshRenderObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// The element's item count, or -1 without its engine object.
long long itemCount(const WorkspaceObject& element)
{
    // Meshes are counted by vertices and clouds by points, since a mask holds one entry per such
    // item. A stereo cloud adds its densification points: 1000 points and 500 densification points
    // need a mask of 1500.
    if (element.isPointCloud()) {
        const auto cloud = element.toPointCloud()->getPointCloud();
        return cloud ? static_cast<long long>(cloud->size()) : -1;
    }
    if (element.isStereoPointCloud()) {
        const auto cloud = element.toStereoPointCloud()->getStereoPointCloud();
        return cloud ? static_cast<long long>(cloud->getNumPoints()) + cloud->getNumDensificationPoints() : -1;
    }
    if (element.isStereoMesh()) {
        const auto mesh = element.toStereoMesh()->getStereoMesh();
        return mesh ? static_cast<long long>(mesh->getNumVertices()) : -1;
    }
    if (element.isStereoTexturedMesh()) {
        const auto mesh = element.toStereoTexturedMesh()->getStereoTexturedMesh();
        return mesh ? static_cast<long long>(mesh->getNumVertices()) : -1;
    }
    return -1;
}

} // namespace

SelectionHighlight::SelectionHighlight(RenderDocument& renderDocument, SelectionManager& selections)
    : mRenderDocument(renderDocument), mSelections(selections)
{
    // The final refresh() in this constructor shows a selection that existed before the observer
    // was added.
    mObserver = mSelections.addMaskObserver([this] { refresh(); });
    mRenderDocument.setSelectionClearer([this] { mSelections.clearSelection(); });
    refresh();
}

SelectionHighlight::~SelectionHighlight()
{
    // Both callbacks capture this, so both have to be withdrawn before the object goes.
    mSelections.removeObserver(mObserver);
    mRenderDocument.setSelectionClearer(nullptr);
}

void SelectionHighlight::elementSelections(const Selection* selection, std::vector<const Selection*>& out)
{
    if (!selection)
        return;
    // Multiple selections may nest, hence the recursion; the container itself is never added to
    // the list, only its parts.
    if (const auto* multiple = dynamic_cast<const MultipleSelection*>(selection)) {
        for (const auto& part : multiple->members())
            elementSelections(part.get(), out);
        return;
    }
    if (!selection->target().isNull())
        out.push_back(selection);
}

bool SelectionHighlight::showMask(const RenderDocument& renderDocument, const WorkspaceObject& element,
                                  const std::vector<char>& mask)
{
    // An element without a render object gives null, every cast below fails on it, and the result
    // is false.
    AbstractRenderObject* object = renderDocument.scene().renderObject(element);
    if (auto* cloud = dynamic_cast<PointCloudRenderObject*>(object)) {
        cloud->setSelectionMask(mask);
    } else if (auto* dense = dynamic_cast<StereoPointCloudRenderObject*>(object)) {
        dense->setSelectionMask(mask);
    } else if (auto* mesh = dynamic_cast<StereoMeshRenderObject*>(object)) {
        mesh->setSelectionMask(mask);
        mesh->markSelectionChanged();
    } else if (auto* textured = dynamic_cast<StereoTexturedMeshRenderObject*>(object)) {
        textured->setSelectionMask(mask);
    } else {
        return false;
    }
    return true;
}

void SelectionHighlight::refresh()
{
    // These are borrowed pointers used only during this call; mShown keeps the elements, not the
    // selections. With no selection the list is empty and everything shown before is cleared.
    std::vector<const Selection*> parts;
    elementSelections(mSelections.selection().get(), parts);
    std::vector<WorkspaceObject> shown;
    for (const Selection* part : parts)
        shown.push_back(part->target());
    // If A and B were shown and now B and C are selected, only A is emptied here; B simply
    // receives its new mask below.
    for (const WorkspaceObject& previous : mShown)
        if (std::find(shown.begin(), shown.end(), previous) == shown.end())
            showMask(mRenderDocument, previous, {});
    for (const Selection* part : parts) {
        const auto& mask = part->mask();
        // Compared as signed numbers, so the -1 of an element without its engine object matches no
        // mask. A mask of 1000 for a cloud cut down to 990 points does not fit either, and an
        // empty one is sent.
        const bool fits = static_cast<long long>(mask.size()) == itemCount(part->target());
        showMask(mRenderDocument, part->target(),
                 fits ? std::vector<char>(mask.begin(), mask.end()) : std::vector<char>());
    }
    // Replaced last, because the clearing loop above still needs the previous list.
    mShown = std::move(shown);
}
