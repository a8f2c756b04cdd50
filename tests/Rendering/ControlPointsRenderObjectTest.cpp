/*
 * Renders control point markers and labels off screen and checks the images as well as the
 * object's own records. Points go in through a source callback, the scene's render frame turns
 * project coordinates into world ones, and every grab first moves the camera and rescales the
 * markers for it. Two helpers build the points and turn a pixel count into a radius. One case
 * checks the fading curve alone, and the last reads only what the constructor takes from the
 * settings.
 */
#include <gtest/gtest.h>

#include <Ogre.h>

#include "DozuViD/Camera.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/MovableText.h"
#include "Rendering/RenderObjectCapture.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/WorkspaceCamera.h"

using RenderingTest::StartedScene;

namespace {

// Leaving out the related object gives the point an empty one. Such a point is drawn in the
// unstructured colour, while a point related to a camera gets the normal colour.
WorkspaceControlPointPtr markerTestPoint(const std::string& name, const Eigen::Vector3d& position,
                                         const WorkspaceObject& related = WorkspaceObject())
{
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName(name);
    point->setPosition(Eigen::VectorXd(position));
    point->setRelatedObject(related);
    return point;
}

// Radius in pixels of the blob of the colour around the pixel.
double markerRadius(const QImage& image, const Eigen::Vector2d& at, QRgb colour)
{
    // The radius comes from the area: a disc of 6.4 pixels radius covers about 129 pixels, and the
    // root of 129 / pi gives 6.4 again. The count runs over the whole image, so only one blob may
    // have the colour.
    const int count = RenderObjectTest::countPixels(image, [&](QRgb p) {
        return std::abs(qRed(p) - qRed(colour)) < 30 && std::abs(qGreen(p) - qGreen(colour)) < 30 &&
               std::abs(qBlue(p) - qBlue(colour)) < 30;
    });
    (void)at;
    return std::sqrt(count / M_PI);
}

} // namespace

TEST(ControlPointsLabels, FadeWithDistance)
{
    struct Case {
        float distance, alpha;
    };
    // The alpha does not run smoothly to zero: it is still 1/6 at 40 and gone at 40.5. A distance
    // that is not a number counts as near and leaves the label opaque.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{19.9f, 1.0f}, Case{23.3f, 1.0f}, Case{30.0f, 1.0f / 3.0f},
                          Case{40.0f, 1.0f / 6.0f}, Case{40.5f, 0.0f}, Case{std::nanf(""), 1.0f}})
        EXPECT_NEAR(ControlPointsRenderObject::labelAlpha(c.distance), c.alpha, 1e-5) << c.distance;
}

TEST(RenderObjects, ControlPointMarkersAndLabels)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    for (const Eigen::Vector3d& offset : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(5e6, 5e6, 300)}) {
        SCOPED_TRACE(offset.transpose());
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        // The origin lies close to the points but not on them, so a mix-up of project and world
        // coordinates shows up as a shift. At 5e6 a single-precision float moves in steps of 0.5,
        // too coarse for markers placed this finely, so the large part must be subtracted first.
        scene.setRenderOrigin(offset + Eigen::Vector3d(0.5, 0.25, -0.125));

        const WorkspaceCameraPtr camera(new WorkspaceCamera(VeskCore::Pointer0<DozuViD::Camera>(new DozuViD::Camera),
                                                            nullptr, 0, 0));
        const WorkspaceObject onCamera(camera);
        ControlPointsRenderObject::PointList points{
            markerTestPoint("GCP1", offset + Eigen::Vector3d(-1.5, 0.5, 0), onCamera),
            markerTestPoint("GCP2", offset + Eigen::Vector3d(1.5, -0.5, 0.25))};
        ControlPointsRenderObject object("ControlPointsRenderer", nullptr, &scene.renderFrame());
        EXPECT_EQ(object.type(), RenderObjectType::ControlPoints);
        // The points are captured by reference, so clearing the list further down also empties
        // what the source returns.
        object.setControlPointSource([&] { return points; });
        object.setColor(Ogre::ColourValue(1, 0, 0, 1));
        object.setUnstructuredColor(Ogre::ColourValue(0, 1, 0, 1));
        object.setTextColor(Ogre::ColourValue(1, 1, 0, 1));
        object.setSize(4.0f);
        scene.addRenderObject(&object);
        ASSERT_EQ(object.entries().size(), 2u);
        EXPECT_EQ(object.entries().at(points[0].get()).label->text(), "GCP1");
        EXPECT_EQ(object.entries().at(points[1].get()).label->text(), "GCP2");

        const Eigen::Vector3d target = scene.renderFrame().worldFromProject(offset);
        // Hands the view back as well, because the projections below need the very camera that
        // took the image.
        auto grabAt = [&](const Eigen::Vector3d& eye, View& view) {
            view = viewFrom(eye, target);
            Ogre::Camera* ogreCamera = placeCamera(started, view);
            // The node positions are read after the frame moved.
            scene.sceneManager()->getRootSceneNode()->_update(true, false);
            // The scale depends on the distance to the camera, so it has to be set again for each
            // new eye position before the frame is drawn.
            object.scaleAllToScreen(ogreCamera);
            return grabFrame(started, ogreCamera);
        };
        View view;
        const QImage near = grabAt(target + Eigen::Vector3d(0, 0, 6), view);
        saveShot(near, offset.isZero() ? "control-points" : "control-points-georeferenced");
        auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
        auto green = [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; };
        const Eigen::Vector2d first = view.project(scene.renderFrame().worldFromProject(Eigen::Vector3d(points[0]->position())));
        const Eigen::Vector2d second = view.project(scene.renderFrame().worldFromProject(Eigen::Vector3d(points[1]->position())));
        EXPECT_LE(nearestPixel(near, first, 2, red), 1.5);
        EXPECT_LE(nearestPixel(near, second, 2, green), 1.5);
        // size 4: a radius of 4 x 0.005 of the 320-pixel width.
        const double radius = markerRadius(near, first, qRgb(255, 0, 0));
        // 4 x 0.005 x 320 is 6.4 pixels, so anything from 4.9 to 7.9 passes.
        EXPECT_NEAR(radius, 4 * 0.005 * kWidth, 1.5);
        // The labels: yellow text beside the markers.
        EXPECT_GT(countPixels(near, [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 80; }), 30);

        // Three times as far: the same size on screen; twice the size, twice
        // the radius. Beyond 40 the labels are gone.
        const QImage far = grabAt(target + Eigen::Vector3d(0, 0, 18), view);
        EXPECT_NEAR(markerRadius(far, first, qRgb(255, 0, 0)), radius, 1.0);
        // The new size needs no update call: the next grab rescales the markers, to about 12.8
        // pixels here.
        object.setSize(8.0f);
        const QImage bigger = grabAt(target + Eigen::Vector3d(0, 0, 18), view);
        EXPECT_NEAR(markerRadius(bigger, first, qRgb(255, 0, 0)), 2 * radius, 2.0);
        const QImage distant = grabAt(target + Eigen::Vector3d(0, 0, 45), view);
        EXPECT_EQ(countPixels(distant, [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 80; }), 0);
        // Only the labels fade out; the markers are still drawn at 45.
        EXPECT_GT(countPixels(distant, red), 0);

        // Selection in white; a related object filters.
        object.setSelectedControlPoint(points[1]);
        // White replaces the green that this point has for lack of a related object.
        EXPECT_EQ(object.entries().at(points[1].get()).colour, Ogre::ColourValue::White);
        // Only the first point is related to the camera. The filter drops the other one even
        // though it is selected, and an empty object lifts the filter again.
        object.setRelatedObject(onCamera);
        ASSERT_EQ(object.entries().size(), 1u);
        EXPECT_EQ(object.entries().begin()->first, points[0].get());
        object.setRelatedObject(WorkspaceObject());
        EXPECT_EQ(object.entries().size(), 2u);

        // Names stay hidden while the object is; showing it shows both.
        object.setVisible(false);
        // Switching the names on must not reveal them by itself: a label shows only when both the
        // object and its names are visible.
        object.setNamesVisible(true);
        for (const auto& [point, entry] : object.entries()) {
            EXPECT_FALSE(entry.label->isVisible());
            EXPECT_FALSE(entry.marker->isVisible());
        }
        object.setVisible(true);
        for (const auto& [point, entry] : object.entries()) {
            EXPECT_TRUE(entry.label->isVisible());
            EXPECT_TRUE(entry.marker->isVisible());
        }

        // A forced update reads the now empty source and must also take the old nodes out of the
        // scene graph, not just forget the entries.
        points.clear();
        object.update(true);
        EXPECT_EQ(object.sceneNode()->numChildren(), 0u);
        // The scene was given a plain pointer, and the object is destroyed before the scene at the
        // end of the block, so it has to be taken out first.
        scene.removeRenderObject(&object);
    }
}

// The colours and sizes come from the Rendering settings that exist.
TEST(RenderObjects, ControlPointsReadTheirSettings)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    VeskCore::SettingsXml settings;
    // The settings must be filled before the object is built, since the constructor reads them.
    // The colour string carries no alpha and yields an opaque blue.
    settings.setValue("Rendering", "ControlPointsColor", std::string("#0000FF"));
    settings.setValue("Rendering", "ControlPointsTextSize", 3.5);
    ControlPointsRenderObject object("ControlPointsRenderer", &settings);
    EXPECT_EQ(object.color(), Ogre::ColourValue(0, 0, 1, 1));
    // Neither this colour nor the marker size was set, so both show the built-in defaults.
    EXPECT_EQ(object.unstructuredColor(), Ogre::ColourValue(0.2f, 0.8f, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(object.textSize(), 3.5f);
    EXPECT_FLOAT_EQ(object.size(), 0.5f);
}
