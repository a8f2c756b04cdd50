/*
 * Collects three corners and reports the normal of their triangle. Clicks and moves only update
 * the point list and the ghost; the third click requests the finish, and roundEnded then either
 * emits the normal or cancels. The geometry sits in a static function that needs no running round.
 */
#include "Rendering/AlignWithTriangleTool.h"

#include <Eigen/Geometry>

#include "Rendering/TriangleAlignRenderObject.h"

namespace {

// The sine of the angle between the edges below which the corners count as
// lying on one line.
constexpr double kCollinearSine = 1e-9;

} // namespace

bool AlignWithTriangleTool::triangleNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                                           const Eigen::Vector3d& p2, Eigen::Vector3d& n)
{
    if (samePoint(p0, p1) || samePoint(p0, p2) || samePoint(p1, p2))
        return false;
    const Eigen::Vector3d u = (p1 - p0).normalized();
    const Eigen::Vector3d v = (p2 - p1).normalized();
    // The order v x u fixes the sign: corners (0,0,0), (1,0,0), (0,1,0) run counter-clockwise seen
    // from +z and give (0,0,-1). Swapping the operands would flip the normal.
    const Eigen::Vector3d cross = v.cross(u);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(cross.norm() > kCollinearSine))
        return false;
    n = cross.normalized();
    return true;
}

GhostRenderObject* AlignWithTriangleTool::createGhost(const RenderFrame& frame, const VeskCore::Settings* settings)
{
    return new TriangleAlignRenderObject("TriangleAlignGhost", frame, settings);
}

TriangleAlignRenderObject* AlignWithTriangleTool::triangleGhost() const
{
    return static_cast<TriangleAlignRenderObject*>(ghost());
}

void AlignWithTriangleTool::prepareGhost()
{
    if (TriangleAlignRenderObject* g = triangleGhost()) {
        g->update(true);
        g->setVisible(false);
    }
}

void AlignWithTriangleTool::rayCasted(const PickingRay& ray)
{
    Eigen::Vector3d point;
    if (!pick(ray, point))
        return;
    mPoints.push_back(point);
    if (TriangleAlignRenderObject* g = triangleGhost()) {
        // The first pick also places the cursor, because moves before it are not passed to the
        // ghost.
        g->setPoints(mPoints);
        if (mPoints.size() == 1)
            g->setCursor(point);
        g->setVisible(true);
    }
    if (mPoints.size() == 3)
        requestFinish();
}

void AlignWithTriangleTool::rayCastedMove(const PickingRay& ray)
{
    Eigen::Vector3d point;
    if (mPoints.empty() || !pick(ray, point))
        return;
    if (TriangleAlignRenderObject* g = triangleGhost()) {
        g->setCursor(point);
        g->setVisible(true);
    }
}

void AlignWithTriangleTool::roundEnded()
{
    Eigen::Vector3d n;
    // Ending the picker early, for example after two corners, takes the cancelled path.
    if (mPoints.size() == 3 && triangleNormal(mPoints[0], mPoints[1], mPoints[2], n)) {
        emit finished(n);
        return;
    }
    emit cancelled();
}
