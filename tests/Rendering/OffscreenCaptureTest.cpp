/*
 * Renders small scenes and compares the pixels with positions and colours known beforehand. The
 * usual path is to start a scene, add shapes, place a camera from a GrabCamera and grab a QImage;
 * the same GrabCamera then projects world points to pixels, which ties the picture to the
 * expectation. Other tests drive a capture directly, to check what it does when it is idle or
 * asked for too large a target. The tests skip without a display, and shapes are taken out of the
 * scene before they go out of scope.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Ogre.h>

#include <QImage>

#include "Rendering/AdapterLimits.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/OffscreenCapture.h"
#include "Rendering/SceneTestSupport.h"
#include "support/LogCapture.h"

using RenderingTest::StartedScene;
using RenderingTest::TestShapes;

using RenderingTest::GrabCamera;
using RenderingTest::grabFrame;
using RenderingTest::grabLookAt;
using RenderingTest::kGrabHeight;
using RenderingTest::kGrabWidth;
using RenderingTest::litBlobCentres;
using RenderingTest::placeGrabCamera;

// Known points land within a pixel of their projection in doubles, near
// the origin and at georeferenced coordinates, where a float is 0.5 m
// coarse: the render frame keeps the large part out of OGRE.
TEST(OffscreenCapture, PointsLandWithinAPixelOfTheirProjection)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    struct Case {
        const char* name;
        Eigen::Vector3d offset;
        double scale;
        double turnDegrees;
    };
    for (const Case& c : {Case{"origin", Eigen::Vector3d::Zero(), 1.0, 0.0},
                          Case{"georeferenced", Eigen::Vector3d(5e6, 5e6, 300), 1.0, 0.0},
                          Case{"georeferenced, turned and scaled", Eigen::Vector3d(5e6, 5e6, 300), 2.0, 30.0}}) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that the transform and render origin of one cannot carry
        // over into the next.
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        const Eigen::Quaterniond turn(Eigen::AngleAxisd(c.turnDegrees * M_PI / 180.0, Eigen::Vector3d::UnitZ()));
        const Eigen::Vector3d translation(1.25, -0.5, 0.75);
        scene.setWorldTransform(translation, c.scale, turn);
        // The data sit at the offset; the origin near them, not on them.
        scene.setRenderOrigin(c.offset + Eigen::Vector3d(0.37, -0.21, 0.05));

        TestShapes shapes(scene, "points");
        std::vector<Eigen::Vector3d> points;
        // Twenty points in a 5 by 4 grid. The 0.013 skew and the varying height keep them off
        // exact rows and columns, so a swapped or mirrored axis does not map the grid onto itself.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                points.push_back(c.offset +
                                 Eigen::Vector3d(-2.0 + i * 1.0 + 0.013 * j, -1.5 + j * 1.0, 0.1 * i - 0.2 * j));
        // Size 0 stands for a point here; the cubes in the tests below pass half their edge
        // length.
        for (const Eigen::Vector3d& p : points)
            shapes.items.push_back({p, 0.0, Eigen::Vector3f(1, 1, 1)});
        scene.addRenderObject(&shapes);

        const Eigen::Vector3d centre = scene.renderFrame().worldFromProject(c.offset);
        // The eye's distance grows with the scale, so the scaled grid covers about the same part
        // of the picture and its points stay far enough apart to count.
        const Eigen::Vector3d eye = centre + turn * Eigen::Vector3d(0.3, -4.0 * c.scale, 6.0 * c.scale);
        const GrabCamera view{eye, grabLookAt(eye, centre, turn * Eigen::Vector3d::UnitZ())};
        const QImage image = grabFrame(started.scene, view);
        ASSERT_EQ(image.size(), QSize(int(kGrabWidth), int(kGrabHeight)));

        const std::vector<Eigen::Vector2d> blobs = litBlobCentres(image);
        // Equal counts mean that no point is missing, doubled or merged with a neighbour, which
        // the search for the nearest blob would not notice.
        EXPECT_EQ(blobs.size(), points.size());
        for (const Eigen::Vector3d& p : points) {
            const Eigen::Vector2d expected = view.project(scene.renderFrame().worldFromProject(p));
            // The large start value makes the check fail, not pass, when no blob was found at all.
            double nearest = 1e9;
            for (const Eigen::Vector2d& b : blobs)
                nearest = std::min(nearest, (b - expected).norm());
            EXPECT_LE(nearest, 1.0) << "point at pixel " << expected.transpose();
        }
        // shapes is declared after started and so is destroyed first; the scene must let go of its
        // address before that.
        scene.removeRenderObject(&shapes);
    }
}

// A near cube hides a far one, though drawn first: the capture has depth.
TEST(OffscreenCapture, ANearCubeHidesAFarOne)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    TestShapes shapes(started.scene, "cubes");
    shapes.items.push_back({Eigen::Vector3d(0, 0, 0), 0.5, Eigen::Vector3f(1, 0, 0)});
    // Its front face is at z = -4 and reaches x = 2. Added second, it would paint over the near
    // cube if depth were not tested.
    shapes.items.push_back({Eigen::Vector3d(0, 0, -6), 2.0, Eigen::Vector3f(0, 1, 0)});
    started.scene.addRenderObject(&shapes);
    const Eigen::Vector3d eye(0, 0, 4);
    const GrabCamera view{eye, grabLookAt(eye, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY())};
    Ogre::Camera* camera = placeGrabCamera(started.scene, view);

    auto check = [&](const QImage& image) {
        // The middle of the near cube's front face, 0.5 in front of its centre.
        const Eigen::Vector2d centre = view.project(Eigen::Vector3d(0, 0, 0.5));
        EXPECT_EQ(image.pixel(int(centre.x()), int(centre.y())), qRgb(255, 0, 0));
        // Beside the near cube the far one shows, around both the background.
        const Eigen::Vector2d beside = view.project(Eigen::Vector3d(1.5, 0, -4));
        EXPECT_EQ(image.pixel(int(beside.x()), int(beside.y())), qRgb(0, 255, 0));
        EXPECT_EQ(qRed(image.pixel(2, 2)) + qGreen(image.pixel(2, 2)), 0);
    };
    SCOPED_TRACE("off-screen capture");
    check(grabFrame(started.scene, camera));
    {
        SCOPED_TRACE("the window read back");
        // The check expects no red or green in the corner, so the window needs a black background
        // as well.
        started.window->getViewport(0)->setBackgroundColour(Ogre::ColourValue::Black);
        // Updating a single target does not raise OGRE's frame events, so the scene's own are
        // fired by hand around it.
        started.scene.fireFrameStarted();
        started.window->update(true);
        started.scene.fireFrameEnded();
        check(OffscreenCapture::readTarget(*started.window, false));
    }
    started.scene.removeRenderObject(&shapes);
}

// The background is transparent when asked and opaque otherwise; outside a
// capture there is nothing to grab.
TEST(OffscreenCapture, KeepsAlphaOnlyWhenAsked)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    TestShapes shapes(started.scene, "cube");
    shapes.items.push_back({Eigen::Vector3d(0, 0, 0), 0.5, Eigen::Vector3f(0, 0, 1)});
    started.scene.addRenderObject(&shapes);
    const Eigen::Vector3d eye(0, 0, 4);
    const GrabCamera view{eye, grabLookAt(eye, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY())};
    Ogre::Camera* camera = placeGrabCamera(started.scene, view);
    const float aspect = camera->getAspectRatio();

    const QImage transparent = grabFrame(started.scene, camera, true);
    EXPECT_EQ(transparent.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(transparent.pixel(2, 2)), 0);
    // Where something is drawn the picture stays fully opaque, even with a transparent background.
    EXPECT_EQ(transparent.pixel(int(kGrabWidth / 2), int(kGrabHeight / 2)), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(grabFrame(started.scene, camera, false).pixel(2, 2)), 255);
    // The grabs borrow the camera and must hand it back with the aspect ratio it had.
    EXPECT_FLOAT_EQ(camera->getAspectRatio(), aspect);

    VeskTest::LogCapture log;
    OffscreenCapture idle;
    EXPECT_TRUE(idle.grabImage(true).isNull());
    EXPECT_TRUE(log.contains("Render to texture not started"));
    started.scene.removeRenderObject(&shapes);
}

// The adapter's render-target limit is known once OGRE runs; a target one
// pixel wider or taller is refused with its log line and leaves nothing
// behind, and a smaller one still works.
TEST(OffscreenCapture, RefusesATargetAboveTheAdapterLimit)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    const unsigned limit = AdapterLimits::renderTargetSize();
    ASSERT_GE(limit, 2048u);
    // The capture renders into a texture, so a target can be no larger than a texture may be.
    EXPECT_LE(limit, AdapterLimits::textureSize());
    const GrabCamera view{Eigen::Vector3d(0, 0, 4),
                          grabLookAt(Eigen::Vector3d(0, 0, 4), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY())};
    Ogre::Camera* camera = placeGrabCamera(started.scene, view);
    const float aspect = camera->getAspectRatio();
    // One side is over the limit while the other is only 16, so width and height are each tested
    // alone and the pixel count stays small.
    for (const auto& [width, height] : {std::pair<unsigned, unsigned>{limit + 1, 16}, {16, limit + 1}}) {
        // A new log for each pass, so that the second refusal cannot be satisfied by the line of
        // the first.
        VeskTest::LogCapture log;
        OffscreenCapture capture;
        EXPECT_FALSE(capture.start(camera, width, height, Ogre::ColourValue::Black)) << width << "x" << height;
        EXPECT_FALSE(capture.isRunning());
        EXPECT_TRUE(log.contains("refused: the graphics adapter renders at most"));
        // The texture has one fixed name, so a leftover would still be registered under it when
        // the next capture starts.
        EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(OffscreenCapture::kTextureName,
                                                                         Ogre::RGN_DEFAULT));
        EXPECT_FLOAT_EQ(camera->getAspectRatio(), aspect);
    }
    OffscreenCapture capture;
    EXPECT_TRUE(capture.start(camera, 64, 32, Ogre::ColourValue::Black));
    capture.stop();
}

// The line material widens a segment into a band a few pixels wide.
TEST(OffscreenCapture, TheLineMaterialDrawsABandOfConstantWidth)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    // Set up before the scene starts, so that messages from loading the materials are caught too.
    VeskTest::LogCapture log;
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::SceneManager* manager = started.scene.sceneManager();
    Ogre::ManualObject* line = manager->createManualObject("line");
    line->begin("Line", Ogre::RenderOperation::OT_TRIANGLE_LIST, "OvtMaterials");
    // The tangent carries a second point on the line, not a direction: for p the points (1, 0, 0)
    // and (-3, 0, 0), for q (3, 0, 0) and (-1, 0, 0).
    const Ogre::Vector3 p(-1, 0, 0), q(1, 0, 0), d = q - p;
    // Two triangles of one quad: each end once ahead, once behind.
    const std::pair<Ogre::Vector3, Ogre::Vector3> quad[] = {{p, p + d}, {p, p - d}, {q, q + d},
                                                           {q, q + d}, {q, q - d}, {p, p - d}};
    // The vertices at one end share one position, so the quad has no area of its own. Any width in
    // the picture comes from the material.
    for (const auto& [position, tangent] : quad) {
        line->position(position);
        line->tangent(tangent);
        line->colour(1, 1, 0, 1);
    }
    line->end();
    manager->getRootSceneNode()->attachObject(line);
    const Eigen::Vector3d eye(0, 0, 4);
    const GrabCamera view{eye, grabLookAt(eye, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY())};
    const QImage image = grabFrame(started.scene, view);
    // Counts the bright pixels of the middle column, which the horizontal segment crosses at a
    // right angle; the count is the width of the band.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        lit += qRed(image.pixel(int(kGrabWidth / 2), y)) > 128;
    EXPECT_GE(lit, 2);
    EXPECT_LE(lit, 4);
    EXPECT_FALSE(log.contains("is not supported")) << log.text();
    manager->destroyManualObject(line);
}
