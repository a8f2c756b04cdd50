/*
 * Exercises the gizmo's geometry without a window: rays stand in for the pointer and go through
 * picking, pressing, dragging and releasing. Most tests run twice, once in an identity frame and
 * once in a turned, scaled and georeferenced one, so that a transform left out or applied in the
 * wrong order shows. Rays are written in the gizmo's or a rail's own frame and carried to the
 * world, which lets the same numbers serve both scenes. The last test turns a finished drag into a
 * single undoable command on a document.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Commands/TransformWorkspaceObjectCommand.h"
#include "Rendering/TransformsGizmo.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

using GizmoRay = TransformsGizmo::Ray;

// A target below a parent frame, with a pivot and a pose of its own.
struct GizmoScene {
    const char* name;
    // Carries the target's parent frame to the world; the pose and pivot below are given inside
    // it.
    Eigen::Affine3d parent;
    Eigen::Vector3d pivot;
    Eigen::Vector3d position;
    Eigen::Quaterniond orientation;
};

std::vector<GizmoScene> gizmoScenes()
{
    // Each call multiplies on the right, so a point is scaled by 2.5 first, then turned, then
    // moved. A length of 1 in this frame is therefore 2.5 in the world.
    Eigen::Affine3d far = Eigen::Affine3d::Identity();
    far.translate(Eigen::Vector3d(5e6, -3e6, 250.0));
    far.rotate(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()));
    far.scale(2.5);
    return {
        {"identity", Eigen::Affine3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
         Eigen::Quaterniond::Identity()},
        {"turned target about a pivot in a georeferenced frame", far, Eigen::Vector3d(10.0, -4.0, 2.5),
         Eigen::Vector3d(0.5, 1.25, -3.0),
         Eigen::Quaterniond(Eigen::AngleAxisd(-0.7, Eigen::Vector3d(0.3, -1, 0.5).normalized()))},
    };
}

// Returns a separate gizmo by value, so a test can drag or disable handles without touching
// another test's state.
TransformsGizmo makeGizmo(const GizmoScene& s, const Eigen::Vector3d& size = Eigen::Vector3d::Ones())
{
    TransformsGizmo gizmo("DatGizmo", size, s.pivot);
    gizmo.setParentTransform(s.parent);
    gizmo.setTargetPosition(s.position);
    gizmo.setTargetOrientation(s.orientation);
    gizmo.applySize();
    return gizmo;
}

// A ray given in a frame, carried to the world.
GizmoRay rayIn(const Eigen::Affine3d& frame, const Eigen::Vector3d& origin, const Eigen::Vector3d& direction)
{
    // The origin is a point and takes the whole transform; the direction takes the linear part
    // alone. Normalising undoes the frame's scale, so distances along the ray are world lengths.
    return {frame * origin, (frame.linear() * direction).normalized()};
}

// Starts 3 above the frame's XY plane and meets it at (x, y, 0), like a pointer seen from above.
GizmoRay downZ(const Eigen::Affine3d& frame, double x, double y)
{
    return rayIn(frame, Eigen::Vector3d(x, y, 3.0), -Eigen::Vector3d::UnitZ());
}

} // namespace

// The result holds the distance along each line to its point nearest the other. In the first case
// they meet at the origin, 3 down the first line and 1 along the second. In the second they pass 2
// apart, with the nearest points at 5 and 1.
TEST(TransformsGizmo, ClosestPointsOfTwoLines)
{
    struct Case {
        GizmoRay a, b;
        Eigen::Vector2d expected;
    } cases[] = {
        {{{0, 0, 3}, {0, 0, -1}}, {{-1, 0, 0}, {1, 0, 0}}, {3.0, 1.0}},
        {{{2, 5, 1}, {0, -1, 0}}, {{0, 0, 0}, {0, 0, 1}}, {5.0, 1.0}},
        // Parallel lines give zero parameters.
        {{{0, 1, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {0.0, 0.0}},
    };
    for (const Case& c : cases)
        EXPECT_LE((TransformsGizmo::closestPoints(c.a, c.b) - c.expected).norm(), 1e-12);
}

TEST(TransformsGizmo, NamesFollowTheGizmoName)
{
    TransformsGizmo gizmo("DaGizmo", Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero());
    // Handles are numbered in pairs per axis, positive before negative: index 3 is -Y and index 4
    // is +Z. Rails have one index per axis.
    EXPECT_EQ(gizmo.arrowName(3), "DaGizmo_yneg_manualObject");
    EXPECT_EQ(gizmo.cubeName(4), "DaGizmo_scale_zpos_manualObject");
    EXPECT_EQ(gizmo.railName(1), "DaGizmo_yRail_manualObject");
    // Arrows point along their axis: local +Y is the handle's direction.
    for (int i = 0; i < 6; ++i)
        EXPECT_LE((TransformsGizmo::arrowRotation(i) * Eigen::Vector3d::UnitY() -
                   TransformsGizmo::handleDirection(i)).norm(), 1e-15);
    // A rail's local Y is the axis it turns about, which the rotation tests use to aim their rays.
    for (int r = 0; r < 3; ++r)
        EXPECT_LE((TransformsGizmo::railRotation(r) * Eigen::Vector3d::UnitY() - Eigen::Vector3d::Unit(r)).norm(),
                  1e-15);
}

TEST(TransformsGizmo, PickingNamesTheHandleUnderTheRay)
{
    for (const GizmoScene& s : gizmoScenes()) {
        SCOPED_TRACE(s.name);
        TransformsGizmo gizmo = makeGizmo(s, Eigen::Vector3d(1, 3, 2));
        const Eigen::Affine3d g = gizmo.gizmoToWorld();
        // Across the middle of each arrow.
        for (int i = 0; i < 6; ++i) {
            const Eigen::Vector3d mid = 0.6 * TransformsGizmo::handleDirection(i);
            // The ray has to cross the arrow from the side. Z works for the X and Y arrows, but
            // would run along the Z arrows (i of 4 and 5), so those are crossed along X.
            const Eigen::Vector3d across = i / 2 == 2 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitZ();
            EXPECT_EQ(gizmo.pickHandle(rayIn(g, mid + 3 * across, -across)), gizmo.arrowName(i)) << i;
            // Picking also records the hovered handle, one index for each kind, with -1 for none.
            EXPECT_EQ(gizmo.hoveredTranslation(), i);
        }
        // Along the X axis the cube comes before the arrow behind it.
        const GizmoRay alongX = rayIn(g, Eigen::Vector3d(5, 0, 0), -Eigen::Vector3d::UnitX());
        EXPECT_EQ(gizmo.pickHandle(alongX), gizmo.cubeName(0));
        // Leaving out the Scale bit takes the cubes away, so the same ray now reaches the arrow.
        gizmo.setEnabledTransforms(TransformsGizmo::Translation | TransformsGizmo::Rotation);
        EXPECT_EQ(gizmo.pickHandle(alongX), gizmo.arrowName(0));
        EXPECT_EQ(gizmo.hoveredScale(), -1);
        // A disabled axis is passed over.
        gizmo.setEnabledAxes(0xffff & ~1);
        // With bit 0 cleared the +X arrow no longer answers, and the ray goes on to the next
        // handle it meets, the Y rail.
        EXPECT_EQ(gizmo.pickHandle(alongX), gizmo.railName(1));
        // Rails only: the ray meets the X rail's tube before the Z rail's.
        gizmo.setEnabledTransforms(TransformsGizmo::Rotation);
        gizmo.setEnabledAxes(0xffff);
        const GizmoRay overTop = downZ(g, 0.0, 1.1);
        EXPECT_EQ(gizmo.pickHandle(overTop), gizmo.railName(0));
        // Bit 3 belongs to the X rail; without it the same ray gets the Z rail.
        gizmo.setEnabledAxes(0xffff & ~8);
        EXPECT_EQ(gizmo.pickHandle(overTop), gizmo.railName(2));
        // This diagonal meets the rail planes only at the centre, far from the rings, so it misses
        // and the hover is cleared.
        EXPECT_EQ(gizmo.pickHandle(rayIn(g, Eigen::Vector3d::Constant(-3), Eigen::Vector3d::Ones())), "");
        EXPECT_EQ(gizmo.hoveredRotation(), -1);
        gizmo.setInteractive(false);
        EXPECT_EQ(gizmo.pickHandle(overTop), "");
    }
}

TEST(TransformsGizmo, TranslationFollowsThePointerAlongTheAxis)
{
    for (const GizmoScene& s : gizmoScenes()) {
        SCOPED_TRACE(s.name);
        TransformsGizmo gizmo = makeGizmo(s, Eigen::Vector3d(2, 1, 1));
        const Eigen::Affine3d g0 = gizmo.gizmoToWorld();
        const Eigen::Vector3d start = gizmo.targetWorldPosition();
        // The press at 0.6 is the reference for the whole drag. Later rays use the frame stored
        // before it, so the pointer does not move along with the gizmo.
        ASSERT_TRUE(gizmo.beginDrag(downZ(g0, 0.6, 0.0), gizmo.arrowName(0)));
        EXPECT_EQ(gizmo.dragMode(), TransformsGizmo::Translation);
        // Both X arrows stay, everything else goes.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(gizmo.isArrowVisible(i), i < 2);
            EXPECT_FALSE(gizmo.isCubeVisible(i));
        }
        for (int r = 0; r < 3; ++r)
            EXPECT_FALSE(gizmo.isRailVisible(r));
        for (double x : {2.0, 2.5, -1.0, 3.75})
            EXPECT_TRUE(gizmo.drag(downZ(g0, x, 0.25)));
        // Only the press and the last position count: 3.75 - 0.6 = 3.15 units along X. The moves
        // in between do not add up, and the 0.25 sideways has no effect.
        const Eigen::Vector3d expected = start + g0.linear() * Eigen::Vector3d(3.75 - 0.6, 0, 0);
        EXPECT_LE((gizmo.targetWorldPosition() - expected).norm(), 1e-9);
        EXPECT_LE(gizmo.targetOrientation().angularDistance(s.orientation), 1e-12);
        // Ending the drag reports which kind it was and brings the hidden handles back.
        EXPECT_EQ(gizmo.endDrag(), TransformsGizmo::Translation);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(gizmo.isArrowVisible(i) && gizmo.isCubeVisible(i));
    }
}

TEST(TransformsGizmo, RotationTurnsTheRailWithThePointer)
{
    for (const GizmoScene& s : gizmoScenes()) {
        SCOPED_TRACE(s.name);
        TransformsGizmo gizmo = makeGizmo(s);
        const Eigen::Affine3d rail0 = gizmo.railToWorld(2);
        // Aims down the rail's turning axis at a point given by its angle and radius in the rail's
        // plane.
        const auto at = [&](double angle, double radius) {
            return rayIn(rail0, Eigen::Vector3d(radius * std::cos(angle), 3.0, radius * std::sin(angle)),
                         -Eigen::Vector3d::UnitY());
        };
        const Eigen::Vector3d start = gizmo.targetWorldPosition();
        ASSERT_TRUE(gizmo.beginDrag(at(0.3, 1.0), gizmo.railName(2)));
        EXPECT_TRUE(gizmo.isRailVisible(2));
        EXPECT_FALSE(gizmo.isRailVisible(0));
        EXPECT_TRUE(gizmo.drag(at(0.8, 1.0)));
        // Too near the centre, or too small a turn: nothing.
        EXPECT_FALSE(gizmo.drag(at(2.0, 0.1)));
        // Measured from the last accepted angle of 0.8, this is a turn of 0.005 and is refused;
        // the reference angle stays as it was.
        EXPECT_FALSE(gizmo.drag(at(0.805, 1.0)));
        // The smaller radius does no harm, because it is the angle that sets the turn.
        EXPECT_TRUE(gizmo.drag(at(1.5, 0.7)));
        // The angle goes from 0.3 to 1.5, a turn of 1.2. It counts from local X towards local Z,
        // which is a negative turn about local Y, hence the sign. Multiplying on the right turns
        // about the target's own Z axis.
        const Eigen::Quaterniond expected = s.orientation * Eigen::AngleAxisd(-1.2, Eigen::Vector3d::UnitZ());
        EXPECT_LE(gizmo.targetOrientation().angularDistance(expected), 1e-9);
        EXPECT_LE((gizmo.targetWorldPosition() - start).norm(), 1e-9);
        EXPECT_EQ(gizmo.endDrag(), TransformsGizmo::Rotation);
    }
}

TEST(TransformsGizmo, ScalingMovesTheCubeHalfwayToThePointer)
{
    for (const GizmoScene& s : gizmoScenes()) {
        for (bool uniform : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (uniform ? " uniform" : " per axis"));
            TransformsGizmo gizmo = makeGizmo(s);
            gizmo.setUniformScaling(uniform);
            gizmo.setTargetScale(Eigen::Vector3d(1, 2, 3));
            const Eigen::Affine3d g0 = gizmo.gizmoToWorld();
            ASSERT_TRUE(gizmo.beginDrag(downZ(g0, 1.3, 0.0), gizmo.cubeName(0)));
            // Near the centre nothing changes; on the cube itself neither.
            EXPECT_FALSE(gizmo.drag(downZ(g0, 0.01, 0.0)));
            EXPECT_TRUE(gizmo.drag(downZ(g0, 2.6, 0.0)));
            // The cube sits at 1.3 and the pointer at 2.6. Halfway is 1.95, which is 1.5 times
            // 1.3, so the X scale goes from 1 to 1.5. Uniform scaling gives that value to all
            // three axes instead of stretching 2 and 3 in proportion.
            const Eigen::Vector3d expected = uniform ? Eigen::Vector3d::Constant(1.5) : Eigen::Vector3d(1.5, 2, 3);
            EXPECT_LE((gizmo.targetScale() - expected).norm(), 1e-9);
            EXPECT_NEAR(gizmo.gizmoScale()[0], 1.5, 1e-9);
            // Far beyond the cube the scale stays within its clamps.
            for (int i = 0; i < 12; ++i)
                gizmo.drag(downZ(gizmo.gizmoToWorld(), 1e6, 0.0));
            // Repeated moves stop exactly at the upper clamp of 100.
            EXPECT_DOUBLE_EQ(gizmo.targetScale()[0], 100.0);
            EXPECT_EQ(gizmo.endDrag(), TransformsGizmo::Scale);
        }
    }
}

TEST(TransformsGizmo, NoTransformsHidesEverythingAndEndsTheDrag)
{
    TransformsGizmo gizmo = makeGizmo(gizmoScenes()[0]);
    ASSERT_TRUE(gizmo.beginDrag(downZ(gizmo.gizmoToWorld(), 0.6, 0.0), gizmo.arrowName(0)));
    // Switching the transforms off in mid-drag ends the drag as well, without a call to endDrag.
    gizmo.setEnabledTransforms(0);
    EXPECT_FALSE(gizmo.isDragging());
    EXPECT_EQ(gizmo.dragMode(), 0);
    // Dividing i by 2 runs over the three rails, each checked twice.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(gizmo.isArrowVisible(i) || gizmo.isCubeVisible(i) || gizmo.isRailVisible(i / 2));
    EXPECT_FALSE(gizmo.drag(downZ(gizmo.gizmoToWorld(), 2.0, 0.0)));
    // Below a parent flattened along the axis a move changes nothing.
    TransformsGizmo flat = makeGizmo(gizmoScenes()[0]);
    // The X column of this parent is zero, so a world movement along X cannot be turned back into
    // a parent movement. The drag has to report no change and keep the position finite.
    flat.setParentTransform(Eigen::Affine3d(Eigen::Scaling(Eigen::Vector3d(0.0, 1.0, 1.0))));
    ASSERT_TRUE(flat.beginDrag(downZ(flat.gizmoToWorld(), 0.6, 0.0), flat.arrowName(0)));
    EXPECT_FALSE(flat.drag(downZ(flat.gizmoToWorld(), 2.0, 0.0)));
    EXPECT_TRUE(flat.targetPosition().allFinite());
    // A press on a handle that is not there starts nothing.
    gizmo.setEnabledTransforms(0xffff);
    // The ray passes at 0.6, where the arrow is, while the named cube sits further out at about
    // 1.3. The press must hit the handle it names.
    EXPECT_FALSE(gizmo.beginDrag(downZ(gizmo.gizmoToWorld(), 0.6, 0.0), gizmo.cubeName(0)));
}

TEST(TransformsGizmo, OneDragIsOneUndoStep)
{
    GizmoScene s = gizmoScenes()[1];
    // With an identity parent, the gizmo's matrix and the control point share one coordinate
    // system. The pivot stays away from zero, so a turn about the wrong centre would show.
    s.parent = Eigen::Affine3d::Identity();
    TransformsGizmo gizmo = makeGizmo(s);
    gizmo.setTargetPosition(Eigen::Vector3d::Zero());
    gizmo.setTargetOrientation(Eigen::Quaterniond::Identity());
    ApplicationContext context(nullptr);
    WorkspaceDocument document(context);
    WorkspacePointCloudPtr cloud(new WorkspacePointCloud());
    WorkspaceControlPointPtr point(new WorkspaceControlPoint());
    const Eigen::Vector3d p(5e6 + 1.5, -3e6, 20.0);
    point->setPosition(p);
    // The link to the cloud is what makes the point move when the cloud is transformed.
    point->setRelatedObject(WorkspaceObject(cloud));
    addControlPoint(document, point);
    // Cleared after the setup, so that the count of 1 below belongs to the drag's command alone.
    document.undoStack()->clear();

    const Eigen::Affine3d r0 = gizmo.railToWorld(1);
    const auto at = [&](double angle) {
        return rayIn(r0, Eigen::Vector3d(std::cos(angle), 3.0, std::sin(angle)), -Eigen::Vector3d::UnitY());
    };
    ASSERT_TRUE(gizmo.beginDrag(at(0.0), gizmo.railName(1)));
    for (double a : {0.2, 0.5, 0.9})
        gizmo.drag(at(a));
    ASSERT_EQ(gizmo.endDrag(), TransformsGizmo::Rotation);
    // Read after the release: one matrix for the whole turn from 0 to 0.9, however many moves led
    // there.
    const Eigen::Matrix4d M = gizmo.dragMatrix();
    // The change turns about the pivot.
    EXPECT_LE((M.topLeftCorner<3, 3>() * s.pivot + M.topRightCorner<3, 1>() - s.pivot).norm(), 1e-12);

    // Pushing also applies the command, since the point has moved right afterwards.
    document.pushCommand(new TransformWorkspaceObjectCommand(WorkspaceObject(cloud), M));
    EXPECT_EQ(document.undoStack()->count(), 1);
    const Eigen::Vector3d moved = M.topLeftCorner<3, 3>() * p + M.topRightCorner<3, 1>();
    EXPECT_LE((Eigen::Vector3d(point->position()) - moved).norm(), 1e-6);
    document.undoStack()->undo();
    // The point comes back through computed coordinates near 5e6, so it is compared with a
    // tolerance and not exactly.
    EXPECT_LE((Eigen::Vector3d(point->position()) - p).norm(), 1e-6);
    document.undoStack()->clear();
}
