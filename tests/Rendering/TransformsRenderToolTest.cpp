/*
 * Puts the gizmo into a rendered scene and checks that its drawn handles, its picking and its
 * drags agree with the geometry held by the model. Handle positions are projected in doubles and
 * looked up as coloured pixels in a grabbed frame. One long test then drags an arrow, hides the
 * gizmo near the camera, turns and scales the target, and tears the tool down. The steps build on
 * each other, so a change to the pose early on affects the numbers expected later.
 */
#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectCapture.h"
#include "Rendering/TransformsRenderTool.h"

using RenderingTest::StartedScene;

namespace {

// Each axis has its own colour channel: red for X, green for Y, blue for Z. A pixel of (200, 40,
// 40) counts for X, while white or a mix of two channels counts for none.
bool gizmoAxisPixel(QRgb p, int axis)
{
    const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
    return c[axis] > 100 && c[(axis + 1) % 3] < 60 && c[(axis + 2) % 3] < 60;
}

Eigen::Affine3d gizmoParentToWorld(const RenderFrame& frame)
{
    // Read from the right: node positions are relative to the render origin, so the origin is
    // added first and the workspace transform applied after it.
    return Eigen::Affine3d(frame.workspaceTransform()) * Eigen::Translation3d(frame.origin());
}

} // namespace

// Arrows, cubes and rails land at their projections in doubles, at
// georeferenced coordinates too; a translation drag moves the target,
// hides the other handles and ends in one signal; tearing down keeps the
// contents where they were.
TEST(RenderObjects, TransformsGizmoDrawsItsHandlesWhereTheModelPutsThem)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        scene.setRenderOrigin(offset);
        const RenderFrame& frame = scene.renderFrame();
        const Eigen::Vector3d place = offset + Eigen::Vector3d(0.25, -0.5, 0.1);
        Ogre::SceneNode* target = scene.workspaceNode()->createChildSceneNode(frame.toOgre(place));
        Ogre::SceneNode* content = target->createChildSceneNode(Ogre::Vector3(0.5f, 0.25f, -0.75f));
        // Works out by hand where the content lies from the target's current pose, so the same
        // call can be used before the tool is added and after it is gone.
        const auto inWorkspace = [&] {
            return target->getPosition() + target->getOrientation() * (target->getScale() * content->getPosition());
        };
        const Ogre::Vector3 contentBefore = inWorkspace();

        const Eigen::Vector3d pivot(0.5, 0.5, 0.0);
        TransformsRenderTool tool(target, "DatGizmo", Eigen::Vector3d::Ones(), pivot, &frame);
        tool.setParentTransform(gizmoParentToWorld(frame));
        ASSERT_TRUE(tool.addToScene(scene.sceneManager()));
        EXPECT_TRUE(scene.sceneManager()->hasSceneNode("DatGizmo_Pre"));
        EXPECT_TRUE(scene.sceneManager()->hasManualObject("DatGizmo_scale_xneg_manualObject"));

        const Eigen::Affine3d g = tool.gizmo().gizmoToWorld();
        // The node stores floats, so the expected place takes the same trip through toOgre and
        // back; otherwise its rounding would exceed 1e-9.
        EXPECT_LE((g.translation() - (frame.fromOgre(frame.toOgre(place)) + pivot)).norm(), 1e-9);
        // A slanted view keeps the three axes apart in the image.
        const View view = viewFrom(g.translation() + Eigen::Vector3d(3, 2.5, 5), g.translation());
        Ogre::Camera* camera = placeCamera(started, view);
        QImage image = grabFrame(started, camera);
        saveShot(image, offset.isZero() ? "transforms-gizmo" : "transforms-gizmo-georeferenced");
        for (int axis = 0; axis < 3; ++axis) {
            const auto test = [axis](QRgb p) { return gizmoAxisPixel(p, axis); };
            const Eigen::Vector3d dir = Eigen::Vector3d::Unit(axis);
            // Half a unit out lies on the arrows and 1.3 units out on the cubes, on both sides.
            // The explicit Vector3d makes plain vectors of expressions that differ in type.
            for (const Eigen::Vector3d& local : {Eigen::Vector3d(0.5 * dir), Eigen::Vector3d(-0.5 * dir),
                                                 Eigen::Vector3d(1.3 * dir), Eigen::Vector3d(-1.3 * dir)})
                EXPECT_LE(nearestPixel(image, view.project(g * local), 3, test), 2.0)
                    << "axis " << axis << " at " << local.transpose();
        }

        // Drag the +X arrow along its axis by 0.8 gizmo units.
        const auto across = [&](double x) {
            // A ray from 3 above the X axis, in the frame from before the drag, so the pointer's
            // path does not depend on the moving gizmo.
            return std::make_pair(g * Eigen::Vector3d(x, 0, 3), g.linear() * -Eigen::Vector3d::UnitZ());
        };
        int finished = 0;
        QObject::connect(&tool, &TransformsRenderTool::translationFinished, [&finished] { ++finished; });
        const auto press = across(0.6);
        EXPECT_EQ(tool.pickHandle(press.first, press.second), "DatGizmo_xpos_manualObject");
        ASSERT_TRUE(tool.beginDrag(press.first, press.second, "DatGizmo_xpos_manualObject"));
        const auto move = across(1.4);
        EXPECT_TRUE(tool.drag(move.first, move.second));
        // The signal belongs to the release; moves on the way send none.
        EXPECT_EQ(finished, 0);
        image = grabFrame(started, camera);
        const Eigen::Affine3d moved = tool.gizmo().gizmoToWorld();
        // Pressed at 0.6 and moved to 1.4, so the gizmo shifts by 0.8.
        EXPECT_LE((moved.translation() - g * Eigen::Vector3d(0.8, 0, 0)).norm(), 1e-9);
        EXPECT_LE(nearestPixel(image, view.project(moved * Eigen::Vector3d(0.5, 0, 0)), 3,
                               [](QRgb p) { return gizmoAxisPixel(p, 0); }),
                  2.0);
        // No green or blue is left anywhere in the image, so the handles of the other two axes are
        // hidden.
        EXPECT_EQ(countPixels(image, [](QRgb p) { return gizmoAxisPixel(p, 1) || gizmoAxisPixel(p, 2); }), 0);
        tool.endDrag();
        EXPECT_EQ(finished, 1);
        const Eigen::Vector4d dragged = tool.gizmo().targetMatrix() *
            Eigen::Vector4d(content->getPosition().x, content->getPosition().y, content->getPosition().z, 1.0);
        const Eigen::Vector3d before = RenderFrame::direction(contentBefore);
        // The content moves with the target by the same 0.8 units.
        EXPECT_LE((dragged.head<3>() - before - g.linear() * Eigen::Vector3d(0.8, 0, 0)).norm(), 1e-6);

        // The key-point gizmo: hidden, and not picked, closer than its size.
        tool.setSize(Eigen::Vector3d::Constant(2.0));
        tool.setHideNearCamera(true);
        const Eigen::Vector3d centre = tool.gizmo().targetWorldPosition();
        // With a size of 2, a camera 1.5 away is too near and one 3 away is far enough.
        for (double away : {1.5, 3.0}) {
            const View near = viewFrom(centre + Eigen::Vector3d(0, 0, away), centre);
            // Called directly, so the check needs no rendered frame.
            tool.cameraPreRenderScene(placeCamera(started, near));
            EXPECT_EQ(tool.gizmo().isInteractive(), away > 2.0);
            // The gizmo has moved by 0.8, so this ray passes 0.2 to the negative side of its
            // centre; what counts is whether something is picked.
            const auto probe = across(0.6);
            EXPECT_EQ(tool.pickHandle(probe.first, probe.second).empty(), away < 2.0);
        }
        tool.setHideNearCamera(false);

        // Turned and scaled about the pivot, then torn down: the contents
        // stay where the target's pose put them.
        tool.setTargetOrientation(Eigen::AngleAxisd(0.6, Eigen::Vector3d(1, -2, 0.5).normalized()).toRotationMatrix());
        tool.setTargetScale(Eigen::Vector3d(1.0, 2.0, 0.5));
        const Ogre::Vector3 c = content->getPosition();
        // Taken before the teardown, while the model still holds the turned and scaled pose.
        const Eigen::Vector4d expectedContent =
            tool.gizmo().targetMatrix() * Eigen::Vector4d(c.x, c.y, c.z, 1.0);
        tool.removeFromScene();
        // Node poses are floats, hence the wider tolerance than for the model's own doubles.
        EXPECT_LE((RenderFrame::direction(inWorkspace()) - expectedContent.head<3>()).norm(), 1e-4);
        EXPECT_FALSE(scene.sceneManager()->hasSceneNode("DatGizmo_Pre"));
        // The content is still the target's child and the target hangs below the workspace node
        // again, as before the tool was added.
        EXPECT_EQ(content->getParentSceneNode(), target);
        EXPECT_EQ(target->getParentSceneNode(), scene.workspaceNode());
        // The child goes before its parent, after the tool has let go of both.
        scene.sceneManager()->destroySceneNode(content);
        scene.sceneManager()->destroySceneNode(target);
    }
}
