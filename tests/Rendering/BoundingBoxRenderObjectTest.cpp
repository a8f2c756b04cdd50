/*
 * Grabs frames of a bounding box from a started scene and compares their pixels with projections
 * worked out in doubles, once near the world origin and once millions of units away. A single box
 * goes through Translation, Rotation, None and Scale in that order, so each block starts from the
 * state the one before it left. Camera and view stay fixed within a pass, which lets later blocks
 * reuse the same box-to-world transform and projected points. The end of a pass drives picking and
 * a face press with rays from the eye, then takes the box out of the scene.
 */
#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/RenderObjectCapture.h"

using RenderingTest::StartedScene;

namespace {

// White, dimmed by up to two of the translucent faces drawn after it.
bool boxBorderPixel(QRgb p) { return qRed(p) > 100 && qGreen(p) > 100 && qRed(p) == qGreen(p); }

} // namespace

// The border's edges land at their projections in doubles, at georeferenced
// coordinates too; faces are translucent; handles and rings by mode.
TEST(RenderObjects, BoundingBoxDrawsItsEdgesHandlesAndRings)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    // Near 5e6 neighbouring floats are 0.5 apart, so world positions held in floats would throw
    // the edges far beyond the 2 pixel limit used below. The second pass therefore fails if the
    // render origin is not subtracted in doubles first.
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        // The origin differs from the position set below by (0.1, -0.1, 0.1) in both passes: small
        // enough for floats, but not zero, so the subtraction has to be right.
        scene.setRenderOrigin(offset + Eigen::Vector3d(0.3, -0.2, 0.1));
        BoundingBoxRenderObject box(&scene.renderFrame());
        EXPECT_EQ(box.type(), RenderObjectType::BoundingBox);
        EXPECT_EQ(box.name(), "Bounding Box");
        box.setName("BoundingBox");
        scene.addRenderObject(&box);
        EXPECT_EQ(box.manualObjectName(), "ManualObject_BoundingBox");
        EXPECT_EQ(box.handleName(2), "ManualObject_BoundingBox_ypos");
        // Handles are numbered 0 to 5 and rings 0 to 2, so 6 and 3 are the first indices past the
        // end, and they give an empty name.
        EXPECT_EQ(box.handleName(6), "");
        EXPECT_EQ(box.ringName(3), "");
        box.setBorderColour(Ogre::ColourValue::White);
        box.setBoxColour(Ogre::ColourValue(0, 0, 1, 1));
        // The colour goes in with alpha 1 and the faces still report 0.3, so their opacity does
        // not come from the caller.
        EXPECT_FLOAT_EQ(box.faceColour().a, 0.3f);
        box.setPosition(offset + Eigen::Vector3d(0.4, -0.3, 0.2));
        box.setOrientation(Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitY())));
        box.setSize(Eigen::Vector3d(1.0, 0.75, 1.25));

        // The view aims at the derived position, not at the value passed to setPosition, so that
        // it looks at where the box really stands in the scene.
        const Eigen::Vector3d centre = box.derivedPosition();
        const View view = viewFrom(centre + Eigen::Vector3d(3, 2.5, 5), centre);
        Ogre::Camera* camera = placeCamera(started, view);
        box.setCamera(camera);
        const QImage image = grabFrame(started, camera);
        saveShot(image, offset.isZero() ? "bounding-box" : "bounding-box-georeferenced");

        // Points along each of the twelve edges, away from the corners.
        const Eigen::Affine3d toWorld = box.drag().boxToWorld();
        int edges = 0;
        // In box coordinates an edge runs along one axis while the other two stay at -1 or 1.
        // Three axes, four sign pairs and three samples make the 36 points counted afterwards.
        for (int axis = 0; axis < 3; ++axis) {
            for (int a : {-1, 1}) {
                for (int b : {-1, 1}) {
                    for (double f : {-0.5, 0.0, 0.5}) {
                        Eigen::Vector3d local;
                        // For axis 1 with f = 0.5, a = -1 and b = 1 the point is (1, 0.5, -1); the
                        // modulo wraps past z back to x.
                        local[axis] = f;
                        local[(axis + 1) % 3] = a;
                        local[(axis + 2) % 3] = b;
                        const Eigen::Vector2d pixel = view.project(toWorld * local);
                        EXPECT_LE(nearestPixel(image, pixel, 3, boxBorderPixel), 2.0)
                            << "edge point " << local.transpose() << " at " << pixel.transpose();
                        ++edges;
                    }
                }
            }
        }
        EXPECT_EQ(edges, 36);
        // Inside the outline the translucent faces tint the background blue.
        const Eigen::Vector2d middle = view.project(centre);
        const QRgb inside = image.pixel(int(middle.x()), int(middle.y()));
        // Blue at alpha 0.3 over black gives about 76 for one face and about 130 for two. Below 40
        // no face was drawn, and above 200 it would be close to opaque.
        EXPECT_GT(qBlue(inside), 40);
        EXPECT_LT(qBlue(inside), 200);
        // A corner pixel away from the box stays black, so the blue in the middle comes from the
        // faces and not from the background.
        EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0));

        // Translation mode: the handles on the camera's side, in axis
        // colours, halfway out from the face centre.
        box.setEditMode(BoundingBoxDrag::Translation);
        const QImage handles = grabFrame(started, camera);
        saveShot(handles, offset.isZero() ? "bounding-box-handles" : "bounding-box-handles-georeferenced");
        EXPECT_TRUE(box.isHandleVisible(0));
        EXPECT_FALSE(box.isHandleVisible(1));
        // A face lies at 1 in box coordinates, so 1.5 is half a half-extent outside it whatever
        // the size of the box.
        const Eigen::Vector2d handleMiddle = view.project(toWorld * Eigen::Vector3d(1.5, 0, 0));
        EXPECT_LE(nearestPixel(handles, handleMiddle, 3,
                               [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }),
                  2.0);
        const Eigen::Vector2d upMiddle = view.project(toWorld * Eigen::Vector3d(0, 1.5, 0));
        EXPECT_LE(nearestPixel(handles, upMiddle, 3,
                               [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }),
                  2.0);

        // Rotation mode: three rings; hiding and showing keeps them and no
        // handle.
        box.setEditMode(BoundingBoxDrag::Rotation);
        box.setVisible(false);
        EXPECT_FALSE(box.isRingVisible(0));
        box.setVisible(true);
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(box.isRingVisible(j));
        for (int k = 0; k < 6; ++k)
            EXPECT_FALSE(box.isHandleVisible(k));
        const QImage rings = grabFrame(started, camera);
        saveShot(rings, offset.isZero() ? "bounding-box-rings" : "bounding-box-rings-georeferenced");
        // The box itself is white and blue, which neither test accepts, and the handles are
        // hidden, so the pixels counted here belong to the rings.
        EXPECT_GT(countPixels(rings, [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }), 50);
        EXPECT_GT(countPixels(rings, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }), 50);

        // Picking by name through the scene's world, which the workspace
        // transform and the render origin do not shift.
        const Eigen::Vector3d towards = (centre - view.eye).normalized();
        box.setEditMode(BoundingBoxDrag::None);
        // The ray runs straight through the centre of the box, so an empty name comes from the
        // mode and not from a miss.
        EXPECT_EQ(box.pick(view.eye, towards), "");
        box.setEditMode(BoundingBoxDrag::Scale);
        for (int j = 0; j < 3; ++j)
            EXPECT_FALSE(box.isRingVisible(j));
        for (int k = 0; k < 6; ++k)
            EXPECT_FALSE(box.isHandleVisible(k));
        EXPECT_EQ(box.pick(view.eye, towards), "ManualObject_BoundingBox");
        EXPECT_EQ(box.pick(view.eye, Eigen::Vector3d(-towards)), "");
        // Pressing on the +Z face highlights it until the release.
        const Eigen::Vector3d faceCentre = toWorld * Eigen::Vector3d(0, 0, 1);
        // The name stands for the whole box, so the face has to be found from the ray, which is
        // aimed at the middle of the +Z face.
        box.beginDrag(view.eye, (faceCentre - view.eye).normalized(), "ManualObject_BoundingBox");
        EXPECT_EQ(box.drag().selectedFace(), BoundingBoxDrag::PosZ);
        // Both grabs read this one pixel on the +Z face. Red is the telling channel, because blue
        // faces over black leave it near 0 without the highlight.
        const Eigen::Vector2d facePixel = view.project(toWorld * Eigen::Vector3d(0.3, 0.3, 1));
        const QRgb highlighted = grabFrame(started, camera).pixel(int(facePixel.x()), int(facePixel.y()));
        // The highlight (alpha 0.3) over the far face's blue.
        EXPECT_GT(qRed(highlighted), 60) << std::hex << highlighted;
        box.endDrag();
        EXPECT_EQ(box.drag().selectedFace(), BoundingBoxDrag::NoFace);
        const QRgb released = grabFrame(started, camera).pixel(int(facePixel.x()), int(facePixel.y()));
        EXPECT_LT(qRed(released), 20) << std::hex << released;

        box.reset();
        EXPECT_EQ(box.size(), Eigen::Vector3d::Ones());
        EXPECT_EQ(box.editMode(), BoundingBoxDrag::None);
        // The box is declared after the scene and so destroyed before it. It lets go of the camera
        // and leaves the scene while both still exist.
        box.setCamera(nullptr);
        scene.removeRenderObject(&box);
        EXPECT_EQ(box.sceneNode(), nullptr);
    }
}
