/*
 * Holds the stateless steps of a selection gesture: modifiers become a mode, pixels become picking
 * rays, and a region of ray triangles becomes a change of the current selection. Each step takes
 * the tool's context and copes with its null pointers.
 */
#include "Interface/Common/SelectionGesture.h"

#include "Commands/MultipleSelection.h"
#include "Commands/SelectionManager.h"
#include "Interface/Common/VisibleElementSelection.h"
#include "Rendering/RayTriangles.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/Viewport/Viewport.h"

int SelectionGesture::modeOf(Qt::KeyboardModifiers modifiers)
{
    // Control is tested first, so Control and Shift together add.
    if (modifiers & Qt::ControlModifier)
        return 1;
    return (modifiers & Qt::ShiftModifier) ? 2 : 0;
}

DisplayOverlay* SelectionGesture::overlay(const SelectionToolContext& context)
{
    Viewport* viewport = context.renderDocument ? context.renderDocument->viewport().activeViewport() : nullptr;
    return viewport ? viewport->displayOverlay() : nullptr;
}

std::vector<PickingRay> SelectionGesture::rays(const SelectionToolContext& context, const std::vector<QPointF>& pixels)
{
    std::vector<PickingRay> out;
    // With a view there is one ray per pixel, in the same order; without one the list is empty, so
    // callers must check its size.
    if (!context.view)
        return out;
    for (const QPointF& p : pixels)
        out.push_back(context.view->pickingRay(p.x(), p.y()));
    return out;
}

void SelectionGesture::select(const SelectionToolContext& context, const RayTriangles& region, int mode)
{
    // The tool manager may be null here, as isComplete() does not ask for it.
    if (!context.isComplete())
        return;
    const auto gesture = VisibleElementSelection::build(
        *context.document, *context.renderDocument,
        [&region](const double* positions, std::int64_t n) { return region.inside(positions, n); });
    // A mode other than 1 or 2 replaces the selection.
    const auto how = mode == 1 ? SelectionManager::Mode::Add
                               : mode == 2 ? SelectionManager::Mode::Subtract : SelectionManager::Mode::Replace;
    context.selections->combine(gesture, how);
}
