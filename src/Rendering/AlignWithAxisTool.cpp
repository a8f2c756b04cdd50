/*
 * Collects two picks and turns them into a unit axis. The clicks only store points and feed the
 * ghost; the second one asks for the round to finish, and the result is computed in roundEnded,
 * which the base class calls once the picker has ended.
 */
#include "Rendering/AlignWithAxisTool.h"

#include "Rendering/AxisAlignRenderObject.h"

GhostRenderObject* AlignWithAxisTool::createGhost(const RenderFrame& frame, const VeskCore::Settings* settings)
{
    return new AxisAlignRenderObject("AxisAlignGhost", frame, settings);
}

AxisAlignRenderObject* AlignWithAxisTool::axisGhost() const { return static_cast<AxisAlignRenderObject*>(ghost()); }

void AlignWithAxisTool::prepareGhost()
{
    if (AxisAlignRenderObject* g = axisGhost())
        g->update(true);
}

void AlignWithAxisTool::rayCasted(const PickingRay& ray)
{
    Eigen::Vector3d point;
    if (!pick(ray, point))
        return;
    mPoints.push_back(point);
    if (AxisAlignRenderObject* g = axisGhost()) {
        // With one pick both ends are set to it, so the ghost shows the marker without a segment
        // until the cursor moves.
        g->setFirstPoint(mPoints.front());
        if (mPoints.size() == 1)
            g->setSecondPoint(point);
        g->update(true);
    }
    if (mPoints.size() == 2)
        requestFinish();
}

void AlignWithAxisTool::rayCastedMove(const PickingRay& ray)
{
    Eigen::Vector3d point;
    if (mPoints.empty() || !pick(ray, point))
        return;
    if (AxisAlignRenderObject* g = axisGhost()) {
        g->setSecondPoint(point);
        g->update(true);
    }
}

void AlignWithAxisTool::roundEnded()
{
    // A round ended early has fewer than two picks and cancels. Picks (0,0,5) then (0,0,2) give
    // (0,0,1).
    if (mPoints.size() == 2 && !samePoint(mPoints[0], mPoints[1])) {
        emit finished((mPoints[0] - mPoints[1]).normalized());
        return;
    }
    emit cancelled();
}
