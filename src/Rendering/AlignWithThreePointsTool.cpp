/*
 * Runs the three picks as a small state machine: mStage is the number of picks taken, and returns
 * to 0 with the third. The axes are kept as offsets from the origin, not as points. Unlike a tool
 * that reports when its round ends, this one emits its result while handling the third click and
 * only then asks for the finish.
 */
#include "Rendering/AlignWithThreePointsTool.h"

#include <Eigen/Geometry>

#include "Rendering/ThreePointsAlignRenderObject.h"
#include "VeskCore/Logger.h"

namespace {

// The sine of the angle between the axes below which they lie on one line.
constexpr double kAxesCollinearSine = 1e-9;

} // namespace

bool AlignWithThreePointsTool::spansPlane(const Eigen::Vector3d& xAxis, const Eigen::Vector3d& yAxis)
{
    const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
    // Equal ends are rejected here, but opposite axes such as (5,0,0) and (-3,0,0) pass this test
    // and are caught by the sine below.
    if (samePoint(xAxis, zero) || samePoint(yAxis, zero) || samePoint(xAxis, yAxis))
        return false;
    // Normalising first makes the cross product's length the sine of the angle, whatever the axis
    // lengths: (10,0,0) and (0,2,0) give 1.
    return xAxis.normalized().cross(yAxis.normalized()).norm() > kAxesCollinearSine;
}

GhostRenderObject* AlignWithThreePointsTool::createGhost(const RenderFrame& frame,
                                                         const VeskCore::Settings* settings)
{
    return new ThreePointsAlignRenderObject("ThreePointsAlignGhost", frame, settings);
}

ThreePointsAlignRenderObject* AlignWithThreePointsTool::planeGhost() const
{
    // The cast relies on createGhost being the source of the round's ghost; without a 3-D scene
    // the result is null, hence the checks at each use.
    return static_cast<ThreePointsAlignRenderObject*>(ghost());
}

void AlignWithThreePointsTool::prepareGhost()
{
    if (ThreePointsAlignRenderObject* g = planeGhost()) {
        g->setVisible(false);
        g->update(true);
    }
}

void AlignWithThreePointsTool::rayCasted(const PickingRay& ray)
{
    Eigen::Vector3d c;
    if (pick(ray, c)) {
        ThreePointsAlignRenderObject* g = planeGhost();
        switch (mStage) {
        case 0:
            mOrigin = c;
            mStage = 1;
            if (g) {
                g->setOrigin(mOrigin);
                g->setCursor(mOrigin, 1);
                g->setVisible(true);
                g->update(true);
            }
            break;
        case 1:
            mXAxis = c - mOrigin;
            mStage = 2;
            if (g)
                g->setFirstAxis(mXAxis);
            break;
        default:
            mYAxis = c - mOrigin;
            // The stage goes back before the signal, so a directly connected slot reads stage() as
            // 0, and later moves leave the ghost alone.
            mStage = 0;
            if (g)
                g->setSecondAxis(mYAxis);
            if (spansPlane(mXAxis, mYAxis))
                emit finished(mXAxis, mYAxis);
            else
                VeskCore::logLine("The three points define no plane: two coincide or all lie on one line.");
            requestFinish();
            break;
        }
    }
    if (ThreePointsAlignRenderObject* g = planeGhost())
        g->update(true);
}

void AlignWithThreePointsTool::rayCastedMove(const PickingRay& ray)
{
    Eigen::Vector3d c;
    // Before the first pick there is no origin to draw from, so moves are ignored.
    if (mStage == 0 || !pick(ray, c))
        return;
    if (ThreePointsAlignRenderObject* g = planeGhost()) {
        g->setCursor(c, mStage == 1);
        g->setVisible(true);
        g->update(true);
    }
}
