#include <cmath>

#include <gtest/gtest.h>

#include "Commands/BoundingBoxTransformCommand.h"
#include "Rendering/BoundingBoxDrag.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

using DragRay = BoundingBoxDrag::Ray;

// A box away from the origin, turned and stretched, below a workspace
// transform that turns, scales and moves: rays are made in the box frame
// and carried to the world, so expectations read in box units.
struct DragScene {
    const char* name;
    Eigen::Affine3d workspace;
    Eigen::Vector3d position;
    Eigen::Quaterniond orientation;
    Eigen::Vector3d size;
};

std::vector<DragScene> dragScenes()
{
    Eigen::Affine3d moved = Eigen::Affine3d::Identity();
    moved.translate(Eigen::Vector3d(5e6, -3e6, 250.0));
    moved.rotate(Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()));
    moved.scale(2.5);
    return {
        {"unit box", Eigen::Affine3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Quaterniond::Identity(),
         Eigen::Vector3d::Ones()},
        {"placed box in a georeferenced workspace", moved, Eigen::Vector3d(12.5, -3.0, 7.25),
         Eigen::Quaterniond(Eigen::AngleAxisd(-0.7, Eigen::Vector3d(0.3, -1, 0.5).normalized())),
         Eigen::Vector3d(2.0, 0.5, 3.0)},
    };
}

BoundingBoxDrag makeDrag(const DragScene& s, int mode)
{
    BoundingBoxDrag drag;
    drag.setWorkspaceTransform(s.workspace);
    drag.setPosition(s.position);
    drag.setOrientation(s.orientation);
    drag.setSize(s.size);
    drag.setEditMode(mode);
    return drag;
}

// A ray given in a local frame (origin and a point it passes through),
// carried into the world.
DragRay worldRay(const Eigen::Affine3d& toWorld, const Eigen::Vector3d& from, const Eigen::Vector3d& through)
{
    const Eigen::Vector3d o = toWorld * from;
    return DragRay{o, toWorld * through - o};
}

} // namespace

TEST(BoundingBoxDrag, FaceAxesHandleFacesAndClosestLines)
{
    const int axes[7][2] = {{0, 2}, {1, 2}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, -1}};
    for (const auto& a : axes)
        EXPECT_EQ(BoundingBoxDrag::faceAxis(a[0]), a[1]) << a[0];
    EXPECT_EQ(BoundingBoxDrag::faceAxis(-1), -1);
    const int faces[6] = {3, 2, 4, 5, 0, 1};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(BoundingBoxDrag::handleFace(k), faces[k]);

    const DragRay a{Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0)};
    const DragRay parallel{Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(2, 0, 0)};
    EXPECT_EQ(BoundingBoxDrag::closestLineParameters(a, parallel), Eigen::Vector2d::Zero());
    const DragRay crossing{Eigen::Vector3d(3, 1, -2), Eigen::Vector3d(0, 0, 1)};
    const Eigen::Vector2d st = BoundingBoxDrag::closestLineParameters(a, crossing);
    EXPECT_NEAR(st.x(), 3.0, 1e-12);
    EXPECT_NEAR(st.y(), 2.0, 1e-12);
}

TEST(BoundingBoxDrag, PickingByMode)
{
    for (const DragScene& s : dragScenes()) {
        SCOPED_TRACE(s.name);
        BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::None);
        const Eigen::Affine3d box = drag.boxToWorld();
        const DragRay throughCentre = worldRay(box, Eigen::Vector3d(0.2, 0.1, 6), Eigen::Vector3d::Zero());
        EXPECT_EQ(drag.pick(throughCentre, 1.0f), BoundingBoxDrag::Nothing);
        drag.setEditMode(BoundingBoxDrag::Scale);
        EXPECT_EQ(drag.pick(throughCentre, 1.0f), BoundingBoxDrag::Box);

        // Beside the box, across the +X handle halfway out.
        const DragRay besideHandle = worldRay(box, Eigen::Vector3d(1.5, 0.02, 5), Eigen::Vector3d(1.5, 0.02, 0));
        EXPECT_EQ(drag.pick(besideHandle, 1.0f), BoundingBoxDrag::Nothing);
        drag.setEditMode(BoundingBoxDrag::Translation);
        EXPECT_EQ(drag.pick(besideHandle, 1.0f), BoundingBoxDrag::Box);
        EXPECT_GT(drag.handlePickDistance(0, besideHandle), 0.0);
        EXPECT_LT(drag.handlePickDistance(1, besideHandle), 0.0);

        // A ray through ring x near one point and ring z near another
        // returns whichever it meets first.
        drag.setEditMode(BoundingBoxDrag::Rotation);
        const double rc = drag.ringRadius() + drag.ringThickness();
        const Eigen::Affine3d node = drag.boxNodeToWorld();
        const Eigen::Vector3d onX(0, rc * std::cos(M_PI / 3), rc * std::sin(M_PI / 3));
        const Eigen::Vector3d onZ(rc * std::cos(-M_PI / 6), rc * std::sin(-M_PI / 6), 0);
        EXPECT_EQ(drag.pick(worldRay(node, onX + 3 * (onX - onZ), onZ), 1.0f), BoundingBoxDrag::RingX);
        EXPECT_EQ(drag.pick(worldRay(node, onZ + 3 * (onZ - onX), onX), 1.0f), BoundingBoxDrag::RingZ);
        // Along the diagonal through the centre: between the rings.
        EXPECT_EQ(drag.pick(worldRay(node, Eigen::Vector3d(3, 3, 3), Eigen::Vector3d::Zero()), 1.0f),
                  BoundingBoxDrag::Nothing);
    }
}

// The view ray meets the +X face at an angle; the drag follows the point of
// the ray nearest the face's axis, and the grab point rides with the box.
TEST(BoundingBoxDrag, TranslationMovesAlongTheFaceAxis)
{
    for (const DragScene& s : dragScenes()) {
        SCOPED_TRACE(s.name);
        BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::Translation);
        const Eigen::Affine3d box = drag.boxToWorld();
        const Eigen::Vector3d eye(5, 0, 5);
        ASSERT_TRUE(drag.beginDrag(worldRay(box, eye, Eigen::Vector3d(1, 0, 0.2)), BoundingBoxDrag::Box));
        EXPECT_EQ(drag.selectedFace(), BoundingBoxDrag::PosX);
        // Where the ray crosses the plane z = 0 it is nearest the x axis.
        EXPECT_NEAR(drag.grabPoint().x(), 5.0 - 4.0 * 5.0 / 4.8, 1e-9);

        const DragRay to = worldRay(box, eye, Eigen::Vector3d(3, 0, 0.2));
        EXPECT_TRUE(drag.dragTo(to));
        const double moved = (5.0 - 2.0 * 5.0 / 4.8) - (5.0 - 4.0 * 5.0 / 4.8);
        const Eigen::Vector3d expected = s.position + s.orientation * Eigen::Vector3d(moved * s.size.x(), 0, 0);
        EXPECT_LE((drag.position() - expected).norm(), 1e-9 * std::max(1.0, s.position.norm()));
        EXPECT_TRUE(drag.size().isApprox(s.size, 1e-12));
        // The same ray again: the box is already there.
        drag.dragTo(to);
        EXPECT_LE((drag.position() - expected).norm(), 1e-9 * std::max(1.0, s.position.norm()));
        drag.clearDragState();
        EXPECT_EQ(drag.selectedFace(), BoundingBoxDrag::NoFace);
    }
}

TEST(BoundingBoxDrag, HeadOnFacesCannotBeDragged)
{
    const DragScene s = dragScenes()[1];
    BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::Translation);
    const Eigen::Affine3d box = drag.boxToWorld();
    EXPECT_FALSE(drag.beginDrag(worldRay(box, Eigen::Vector3d(0.1, 0.2, 8), Eigen::Vector3d(0.1, 0.2, 0)),
                                BoundingBoxDrag::Box));
    EXPECT_EQ(drag.selectedFace(), BoundingBoxDrag::NoFace);
    EXPECT_FALSE(drag.dragTo(worldRay(box, Eigen::Vector3d(3, 1, 8), Eigen::Vector3d(0, 0, 0))));
    EXPECT_EQ(drag.position(), s.position);
}

// The dragged face follows the cursor's point on its axis while the
// opposite face stays; at the centre and beyond it stops at 0.1.
TEST(BoundingBoxDrag, ScaleKeepsTheOppositeFace)
{
    for (const DragScene& s : dragScenes()) {
        SCOPED_TRACE(s.name);
        struct Case {
            double u;  // cursor on the x axis, box units
            double halfExtent;  // in box units of the old one
            bool changes;
        };
        for (const Case& c : {Case{2.0, 1.5, true}, Case{0.5, 0.75, true}, Case{-3.0, 0.1 / s.size.x(), true},
                              Case{0.005, 1.0, false}}) {
            SCOPED_TRACE(c.u);
            BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::Scale);
            const Eigen::Affine3d box = drag.boxToWorld();
            const Eigen::Vector3d eye(5, 0, 5);
            ASSERT_TRUE(drag.beginDrag(worldRay(box, eye, Eigen::Vector3d(1, 0, 0.2)), BoundingBoxDrag::Box));
            // A ray from the eye through (u, 0, 0) on the axis.
            EXPECT_EQ(drag.dragTo(worldRay(box, eye, Eigen::Vector3d(c.u, 0, 0))), c.changes);
            EXPECT_NEAR(drag.size().x(), c.halfExtent * s.size.x(), 1e-9);
            EXPECT_EQ(drag.size().y(), s.size.y());
            const Eigen::Vector3d axis = s.orientation * Eigen::Vector3d::UnitX();
            const Eigen::Vector3d oppositeBefore = s.position - axis * s.size.x();
            const Eigen::Vector3d oppositeAfter = drag.position() - axis * drag.size().x();
            EXPECT_LE((oppositeAfter - oppositeBefore).norm(), 1e-9 * std::max(1.0, s.position.norm()));
        }
    }
}

TEST(BoundingBoxDrag, RotationTurnsAboutTheRingAxis)
{
    for (const DragScene& s : dragScenes()) {
        SCOPED_TRACE(s.name);
        BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::Rotation);
        const Eigen::Affine3d node = drag.boxNodeToWorld();
        const double r = 1.5;
        auto overRing = [&](double angle, double radius) {
            const Eigen::Vector3d p(radius * std::cos(angle), radius * std::sin(angle), 0);
            return worldRay(node, p + Eigen::Vector3d(0, 0, 6), p);
        };
        ASSERT_TRUE(drag.beginDrag(overRing(0.0, r), BoundingBoxDrag::RingZ));
        EXPECT_EQ(drag.selectedRing(), 2);
        EXPECT_EQ(drag.rotationAxis(), Eigen::Vector3d::UnitZ());
        // Too close to the centre, or too small an angle: nothing turns.
        EXPECT_FALSE(drag.dragTo(overRing(1.0, 0.15)));
        EXPECT_FALSE(drag.dragTo(overRing(0.005, r)));
        EXPECT_TRUE(drag.orientation().isApprox(s.orientation, 1e-12));

        EXPECT_TRUE(drag.dragTo(overRing(M_PI / 6, r)));
        const Eigen::Quaterniond expected = s.orientation * Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d::UnitZ());
        EXPECT_LE(drag.orientation().angularDistance(expected), 1e-9);
        // Clockwise back past the start: the grab point turned with the
        // box, so the box ends with it under the cursor.
        EXPECT_TRUE(drag.dragTo(overRing(-M_PI / 4, r)));
        const Eigen::Quaterniond back = s.orientation * Eigen::AngleAxisd(-M_PI / 4, Eigen::Vector3d::UnitZ());
        EXPECT_LE(drag.orientation().angularDistance(back), 1e-9);
        EXPECT_EQ(drag.position(), s.position);
    }
}

TEST(BoundingBoxDrag, LimitsResetAndWorkspaceTransforms)
{
    BoundingBoxDrag drag;
    drag.setMaximumSize(1.0f);
    EXPECT_EQ(drag.maximumSize(), 2.0f);
    EXPECT_EQ(drag.size(), Eigen::Vector3d::Constant(2.0));
    drag.setMaximumSize(100.0f);
    drag.setSize(Eigen::Vector3d(3, 4, 300));
    drag.clampSize();
    EXPECT_EQ(drag.size(), Eigen::Vector3d::Constant(100.0));

    drag.setEditMode(BoundingBoxDrag::Rotation);
    drag.setPosition(Eigen::Vector3d(1, 2, 3));
    drag.reset();
    EXPECT_EQ(drag.size(), Eigen::Vector3d::Ones());
    EXPECT_EQ(drag.position(), Eigen::Vector3d::Zero());
    EXPECT_EQ(drag.editMode(), BoundingBoxDrag::None);
    EXPECT_EQ(drag.minimumSize(), 2.0f);
    EXPECT_EQ(drag.maximumSize(), 500.0f);

    drag.setPosition(Eigen::Vector3d(1.5, -2, 0.25));
    drag.setOrientation(Eigen::Quaterniond(Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY())));
    drag.setSize(Eigen::Vector3d(1, 2, 3));
    const Eigen::Vector3d t(4, -5, 6), degrees(10, 20, 30), scale(2, 0.5, 3);
    const BoundingBoxDrag before = drag;
    drag.applyTransform(t, degrees, scale);
    EXPECT_NEAR(drag.size().z(), 9.0, 1e-12);
    drag.applyInverseTransform(t, degrees, scale);
    EXPECT_LE((drag.position() - before.position()).norm(), 1e-12);
    EXPECT_LE(drag.orientation().angularDistance(before.orientation()), 1e-12);
    EXPECT_LE((drag.size() - before.size()).norm(), 1e-12);
}

TEST(BoundingBoxDrag, OnlyHandlesFacingTheCameraShow)
{
    BoundingBoxDrag drag;
    drag.setEditMode(BoundingBoxDrag::Translation);
    for (int k = 0; k < 6; ++k)
        EXPECT_TRUE(drag.isHandleVisible(k));
    // Looking along -Z from the +Z side: +Z shows, -Z and the x, y pairs
    // (perpendicular to the view) do not.
    drag.faceCamera(Eigen::Vector3d(0, 0, 10));
    const bool expected[6] = {false, false, false, false, true, false};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(drag.isHandleVisible(k), expected[k]) << k;
    drag.setEditMode(BoundingBoxDrag::Scale);
    drag.faceCamera(Eigen::Vector3d(10, 10, 10));
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE(drag.isHandleVisible(k));
}

// A drag from press to release is one step on the document's undo stack,
// through the box command and a drawn box that follows the document's.
TEST(BoundingBoxDrag, OneDragIsOneUndoStep)
{
    const DragScene s = dragScenes()[1];
    BoundingBoxDrag drag = makeDrag(s, BoundingBoxDrag::Translation);
    WorkspaceDocument document;
    QObject receiver;
    QObject::connect(&document, &WorkspaceDocument::workspaceBoxChanged, &receiver,
                     [&] { drag.setBox(document.workspaceBox()); });

    const WorkspaceBox before = drag.box();
    const Eigen::Affine3d box = drag.boxToWorld();
    const Eigen::Vector3d eye(5, 0, 5);
    ASSERT_TRUE(drag.beginDrag(worldRay(box, eye, Eigen::Vector3d(1, 0, 0.2)), BoundingBoxDrag::Box));
    for (double x : {1.5, 2.0, 3.0})
        drag.dragTo(worldRay(box, eye, Eigen::Vector3d(x, 0, 0.2)));
    drag.clearDragState();
    const WorkspaceBox after = drag.box();
    ASSERT_NE(after, before);

    auto* command = new BoundingBoxTransformCommand("Bounding Box Translation");
    command->setOldTransform(before);
    command->setNewTransform(after);
    document.pushCommand(command);
    EXPECT_EQ(document.undoStack()->count(), 1);
    document.undoStack()->undo();
    EXPECT_LE((drag.position() - s.position).norm(), 1e-9);
    EXPECT_LE((drag.size() - s.size).norm(), 1e-12);
    document.undoStack()->redo();
    EXPECT_EQ(drag.box(), after);
    EXPECT_EQ(document.workspaceBox(), after);
    document.undoStack()->clear();
}
