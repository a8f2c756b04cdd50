#include <gtest/gtest.h>

#include <cmath>

#include <Ogre.h>

#include <QCoreApplication>

#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/CameraAnimation.h"
#include "Rendering/CameraKeyPointsTracker.h"
#include "Rendering/GizmoShapes.h"
#include "Rendering/KeyPointsTrackerRenderObject.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/RenderObjectCapture.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/Viewport/Viewport.h"
#include "Workspace/WorkspaceDocument.h"

using RenderingTest::StartedScene;

namespace {

Eigen::Quaterniond keyPointTestTurn(double degrees, const Eigen::Vector3d& axis)
{
    return Eigen::Quaterniond(Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()));
}

Eigen::Vector3d keyPointTestVector(const Ogre::Vector3& v) { return Eigen::Vector3d(v.x, v.y, v.z); }

Eigen::Quaterniond keyPointTestQuaternion(const Ogre::Quaternion& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

// Key points at 0, 2.5 and 4 s, near the origin given.
void addThreeKeyPoints(CameraKeyPointsTracker& tracker, const Eigen::Vector3d& origin)
{
    tracker.addKeyPoint(origin + Eigen::Vector3d(-2, 0, 0), Eigen::Quaterniond::Identity());
    tracker.addKeyPoint(origin + Eigen::Vector3d(0, 1.5, 0), keyPointTestTurn(30, Eigen::Vector3d::UnitY()));
    tracker.addKeyPoint(origin + Eigen::Vector3d(2, 0, 0.5), keyPointTestTurn(60, Eigen::Vector3d::UnitY()));
    tracker.setKeyPointTime(2.5f, 1);
    tracker.setKeyPointTime(4.0f, 2);
}

// The object in a started scene with its render origin.
struct KeyPointsScene {
    explicit KeyPointsScene(const Eigen::Vector3d& origin = Eigen::Vector3d::Zero())
    {
        if (!started.initialised)
            return;
        started.scene.setRenderOrigin(origin);
        object = std::make_unique<KeyPointsTrackerRenderObject>(&tracker, &started.scene.renderFrame());
        started.scene.addRenderObject(object.get());
    }
    ~KeyPointsScene()
    {
        if (object)
            started.scene.removeRenderObject(object.get());
    }
    StartedScene started;
    CameraKeyPointsTracker tracker;
    std::unique_ptr<KeyPointsTrackerRenderObject> object;
};

} // namespace

TEST(KeyPointsTrackerRenderObject, PathSamplesEveryHundredthOfASecond)
{
    EXPECT_EQ(KeyPointsTrackerRenderObject::pathSampleTimes(0.0f), std::vector<float>{0.0f});
    EXPECT_TRUE(KeyPointsTrackerRenderObject::pathSampleTimes(-1.0f).empty());
    const std::vector<float> times = KeyPointsTrackerRenderObject::pathSampleTimes(4.0f);
    ASSERT_EQ(times.size(), 401u);
    EXPECT_NEAR(times.back(), 4.0f, 1e-4f);
    EXPECT_EQ(KeyPointsTrackerRenderObject::markerLines().size(), 24u);
}

// Frustums at the key points (turned to look along the camera's -z), the
// spline through them and the second cubes on it, placed in doubles far
// from OGRE's origin; removals drop the last frustum and re-place the rest;
// names never repeat.
TEST(KeyPointsTrackerRenderObject, FrustumsPathAndCubesFollowTheKeyPoints)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const Eigen::Vector3d origin(5e6, -3e6, 250);
    KeyPointsScene s(origin);
    ASSERT_TRUE(s.started.initialised);
    KeyPointsTrackerRenderObject& object = *s.object;
    EXPECT_EQ(object.type(), RenderObjectType::KeyPointsTracker);
    EXPECT_EQ(object.name(), "KeyPointsTracker");
    EXPECT_FALSE(object.isVisible()) << "hidden until the document shows it";
    EXPECT_EQ(object.markerCount(), 0);
    ASSERT_NE(object.pathObject(), nullptr);
    EXPECT_EQ(RenderingTest::sectionCount(*object.pathObject()), 0u);

    s.tracker.addKeyPoint(origin, Eigen::Quaterniond::Identity());
    EXPECT_EQ(object.markerCount(), 1);
    EXPECT_EQ(RenderingTest::sectionCount(*object.pathObject()), 0u) << "one key point: no path";
    s.tracker.removeKeyPoint(0);

    addThreeKeyPoints(s.tracker, origin);
    ASSERT_EQ(object.markerCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CameraKeyPoint k = s.tracker.keyPoint(i);
        Ogre::SceneNode* node = object.markerNode(i);
        EXPECT_LT((keyPointTestVector(node->getPosition()) - (k.position - origin)).norm(), 1e-6) << i;
        EXPECT_EQ(node->getScale(), Ogre::Vector3(0.5f));
        // The frustum opens along the key point's -z.
        const Eigen::Quaterniond turned = keyPointTestQuaternion(node->getOrientation());
        EXPECT_LT((turned * -Eigen::Vector3d::UnitX() - k.orientation * -Eigen::Vector3d::UnitZ()).norm(), 1e-6);
        const std::vector<Ogre::Vector3> lines = RenderingTest::positions(*object.marker(i), 0);
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_EQ(lines[8], Ogre::Vector3(-1.1f, -0.7f, -0.9f));
    }

    // 401 samples of the key-point spline from 0 to 4 s.
    CameraAnimation spline(4.0, false, CameraAnimation::Interpolation::Spline);
    for (const CameraKeyPoint& k : s.tracker.keyPoints())
        spline.addKeyFrame(k.time, k.position, k.orientation);
    ASSERT_EQ(RenderingTest::sectionCount(*object.pathObject()), 2u);
    const std::vector<Ogre::Vector3> path = RenderingTest::positions(*object.pathObject(), 0);
    ASSERT_EQ(path.size(), 401u);
    const std::vector<float> times = KeyPointsTrackerRenderObject::pathSampleTimes(4.0f);
    for (std::size_t i = 0; i < path.size(); i += 50)
        EXPECT_LT((keyPointTestVector(path[i]) - (spline.positionAt(times[i]) - origin)).norm(), 1e-5) << i;
    EXPECT_LT((keyPointTestVector(path[250]) - (s.tracker.keyPoint(1).position - origin)).norm(), 1e-4);
    // Cubes of half side 0.1 at 0, 1, 2, 3 and 4 s.
    const std::vector<Ogre::Vector3> cubes = RenderingTest::positions(*object.pathObject(), 1);
    ASSERT_EQ(cubes.size(), 5u * 36u);
    const GizmoShapes::Points unit = GizmoShapes::boxFaceTriangles(63);
    for (int second = 0; second <= 4; ++second)
        for (std::size_t v = 0; v < 36; v += 7) {
            const Eigen::Vector3d expected = spline.positionAt(second) - origin + 0.1 * unit[v];
            EXPECT_LT((keyPointTestVector(cubes[std::size_t(second) * 36 + v]) - expected).norm(), 1e-5) << second;
        }

    // Removing the middle key point drops the last frustum and moves the
    // others onto the remaining key points.
    const std::string firstName = object.marker(0)->getName();
    const std::string lastName = object.marker(2)->getName();
    s.tracker.removeKeyPoint(1);
    ASSERT_EQ(object.markerCount(), 2);
    EXPECT_EQ(object.marker(0)->getName(), firstName);
    EXPECT_FALSE(s.started.scene.sceneManager()->hasManualObject(lastName));
    EXPECT_LT((keyPointTestVector(object.markerNode(1)->getPosition()) - Eigen::Vector3d(2, 0, 0.5)).norm(), 1e-6);
    s.tracker.addKeyPoint(origin + Eigen::Vector3d(0, 0, 3), Eigen::Quaterniond::Identity());
    ASSERT_EQ(object.markerCount(), 3);
    EXPECT_NE(object.marker(2)->getName(), lastName);

    // A new size places the frustums at once.
    object.setMarkerSize(2.0f);
    EXPECT_EQ(object.markerNode(0)->getScale(), Ogre::Vector3(2.0f));
}

// The gizmo sits on the chosen key point's frustum; a finished move or turn
// becomes that key point's pose (time kept); it follows its key point when
// an earlier one goes and leaves with its own; an index without a frustum
// only removes the old gizmo; hiding the object hides it too.
TEST(KeyPointsTrackerRenderObject, GizmoMovesTheCurrentKeyPoint)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const Eigen::Vector3d origin(1e6, 2e6, 0);
    KeyPointsScene s(origin);
    ASSERT_TRUE(s.started.initialised);
    KeyPointsTrackerRenderObject& object = *s.object;
    addThreeKeyPoints(s.tracker, origin);
    object.setVisible(true);

    s.tracker.showKeyPointGizmo(1);
    TransformsRenderTool* gizmo = object.gizmo();
    ASSERT_NE(gizmo, nullptr);
    EXPECT_EQ(object.gizmoIndex(), 1);
    EXPECT_TRUE(gizmo->isInScene());
    EXPECT_EQ(gizmo->gizmo().enabledTransforms(), TransformsGizmo::Translation | TransformsGizmo::Rotation);
    EXPECT_EQ(gizmo->size(), Eigen::Vector3d::Constant(2.0));
    EXPECT_LT((gizmo->targetPosition() - (s.tracker.keyPoint(1).position - origin)).norm(), 1e-6);
    EXPECT_EQ(gizmo->gizmoNode()->getParentSceneNode(), object.markerNode(1));

    // A drag's end: the key point takes the gizmo's pose.
    gizmo->setTargetPosition(Eigen::Vector3d(0.5, 0.25, -1));
    EXPECT_LT((s.tracker.keyPoint(1).position - (origin + Eigen::Vector3d(0.5, 0.25, -1))).norm(), 1e-9);
    EXPECT_EQ(s.tracker.keyPoint(1).time, 2.5f);
    const Eigen::Quaterniond turn = keyPointTestTurn(45, Eigen::Vector3d(1, 0, 1));
    gizmo->setTargetOrientation((turn * keyPointTestTurn(-90, Eigen::Vector3d::UnitY())).toRotationMatrix());
    EXPECT_LT(s.tracker.keyPoint(1).orientation.angularDistance(turn), 1e-9);
    EXPECT_LT((s.tracker.keyPoint(1).position - (origin + Eigen::Vector3d(0.5, 0.25, -1))).norm(), 1e-9);
    // An edit elsewhere (the dialog) moves the gizmo with its frustum.
    CameraKeyPoint edited = s.tracker.keyPoint(1);
    edited.position = origin + Eigen::Vector3d(3, 3, 3);
    s.tracker.setKeyPoint(1, edited);
    EXPECT_LT((gizmo->targetPosition() - Eigen::Vector3d(3, 3, 3)).norm(), 1e-9);
    EXPECT_EQ(s.tracker.keyPoint(1).position, edited.position);

    // Hidden with the object.
    object.setVisible(false);
    EXPECT_FALSE(gizmo->gizmo().isArrowVisible(0));
    EXPECT_FALSE(object.marker(0)->getVisible());
    EXPECT_FALSE(object.pathObject()->getVisible());
    object.setVisible(true);
    EXPECT_TRUE(gizmo->gizmo().isArrowVisible(0));
    EXPECT_TRUE(object.marker(0)->getVisible());

    // The gizmo follows its key point to index 0 when key point 0 goes.
    s.tracker.removeKeyPoint(0);
    ASSERT_NE(object.gizmo(), nullptr);
    EXPECT_EQ(object.gizmoIndex(), 0);
    EXPECT_LT((object.gizmo()->targetPosition() - Eigen::Vector3d(3, 3, 3)).norm(), 1e-9);
    // ... and goes with it.
    s.tracker.removeKeyPoint(0);
    EXPECT_EQ(object.gizmo(), nullptr);
    EXPECT_EQ(object.markerCount(), 1);

    s.tracker.showKeyPointGizmo(0);
    ASSERT_NE(object.gizmo(), nullptr);
    object.enableKeyPointGizmo(true, 1);
    EXPECT_EQ(object.gizmo(), nullptr) << "no frustum 1: the old gizmo goes, no new one";
    EXPECT_EQ(object.gizmoIndex(), -1);
    s.tracker.showKeyPointGizmo(0);
    s.tracker.hideKeyPointGizmo();
    EXPECT_EQ(object.gizmo(), nullptr);

    // Through a slot that refuses: no gizmo.
    int asked = 0;
    object.setGizmoSlot([&asked](TransformsRenderTool*) { return ++asked > 1; }, [](TransformsRenderTool*) { return true; });
    s.tracker.showKeyPointGizmo(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(object.gizmo(), nullptr);
    s.tracker.showKeyPointGizmo(0);
    EXPECT_NE(object.gizmo(), nullptr);
    EXPECT_FALSE(object.gizmo()->isInScene()) << "the slot installs it";
    s.tracker.hideKeyPointGizmo();
}

// One picture: the frustums in their colour, the dark path between them,
// the red second cubes on it, and the gizmo's axes around the current key
// point.
TEST(KeyPointsTrackerRenderObject, PictureShowsFrustumsPathCubesAndGizmo)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    using namespace RenderObjectTest;
    const Eigen::Vector3d origin(2e6, 1e6, 50);
    KeyPointsScene s(origin);
    ASSERT_TRUE(s.started.initialised);
    KeyPointsTrackerRenderObject& object = *s.object;
    // Straight along x, the cameras looking down (-z), 2 units per second.
    for (int i = 0; i < 3; ++i)
        s.tracker.addKeyPoint(origin + Eigen::Vector3d(6.0 * i - 6.0, 0, 0), Eigen::Quaterniond::Identity());
    object.setColour(Ogre::ColourValue(1.0f, 1.0f, 0.0f));
    object.setVisible(true);

    const OgreScene& scene = s.started.scene;
    const Eigen::Vector3d target = scene.renderFrame().worldFromProject(origin);
    const View view = viewFrom(target + Eigen::Vector3d(0, -4, 14), target);
    Ogre::Camera* camera = placeCamera(s.started, view);
    const auto at = [&](const Eigen::Vector3d& p) { return view.project(scene.renderFrame().worldFromProject(p)); };
    const auto yellow = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80; };
    const auto red = [](QRgb p) { return qRed(p) > 70 && qRed(p) < 140 && qGreen(p) < 30 && qBlue(p) < 30; };
    const auto pathDark = [](QRgb p) { return qRed(p) > 30 && qRed(p) < 80 && qGreen(p) > 30 && qGreen(p) < 80 && qBlue(p) < 20; };

    QImage image = grabFrame(s.started, camera);
    saveShot(image, "key-points");
    for (int i = 0; i < 3; ++i) {
        // The frustum's near rectangle edge at (0, 0.4 x 0.5, 0) in key-point
        // axes: its top line passes above the key point.
        const Eigen::Vector3d corner = origin + Eigen::Vector3d(6.0 * i - 6.0, 0.2, 0.0);
        EXPECT_LE(nearestPixel(image, at(corner), 3, yellow), 2.5) << i;
    }
    // The cubes where the spline is at whole seconds; the path between.
    CameraAnimation spline(6.0, false, CameraAnimation::Interpolation::Spline);
    for (const CameraKeyPoint& k : s.tracker.keyPoints())
        spline.addKeyFrame(k.time, k.position, k.orientation);
    for (double second : {1.0, 2.0, 4.0, 5.0})
        EXPECT_LE(nearestPixel(image, at(spline.positionAt(second)), 3, red), 2.0) << second;
    EXPECT_LE(nearestPixel(image, at(origin + Eigen::Vector3d(-3, 0, 0)), 2, pathDark), 1.5);
    EXPECT_GT(countPixels(image, yellow), 100);

    // The gizmo on key point 2, turned with its frustum: its green y arrows
    // along y and its blue z arrows along x of the workspace.
    const auto gizmoBlue = [](QRgb p) { return qBlue(p) > 150 && qRed(p) < 60 && qGreen(p) < 60; };
    const auto gizmoGreen = [](QRgb p) { return qGreen(p) > 150 && qRed(p) < 60 && qBlue(p) < 60; };
    EXPECT_EQ(countPixels(image, gizmoGreen), 0);
    s.tracker.showKeyPointGizmo(2);
    image = grabFrame(s.started, camera);
    saveShot(image, "key-points-gizmo");
    const Eigen::Vector3d current = origin + Eigen::Vector3d(6, 0, 0);
    for (double side : {1.0, -1.0}) {
        EXPECT_LE(nearestPixel(image, at(current + Eigen::Vector3d(side, 0, 0)), 4, gizmoBlue), 3.0) << side;
        EXPECT_LE(nearestPixel(image, at(current + Eigen::Vector3d(0, side, 0)), 4, gizmoGreen), 3.0) << side;
    }
    EXPECT_EQ(nearestPixel(image, at(origin + Eigen::Vector3d(-6, 1.0, 0)), 4, gizmoGreen), 1e9)
        << "none at the other key points";
    s.tracker.hideKeyPointGizmo();
}

// The render document makes the object at scene start-up with the
// Rendering settings, hidden until shown; a changed setting restyles it at
// once; its viewport plays the tracker's flight in the scene's world.
TEST(KeyPointsTrackerRenderObject, TheRenderDocumentMakesStylesAndPlaysTheKeyPoints)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::ensureApplication();
    RecordingPrompts prompts;
    SettingsQt settings{false, true};
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    CameraKeyPointsTracker tracker;
    {
        RenderDocument render{document};
        context.setViewport(&render);
        render.viewport().setCameraKeyPointsTracker(&tracker);
        render.setSettingsSubscriber([&settings](const QString& key, const QObject* receiver, std::function<void(const QVariant&)> onChange) {
            settings.connectValueChanged(key, receiver, std::move(onChange));
        });
        ASSERT_TRUE(render.initializeOgre(OgreScene::defaultPluginFolder()));
        Viewport* viewport = render.viewport().createViewport(0, 320, 240);
        ASSERT_NE(viewport, nullptr);
        render.initializeScene(RenderingTest::programFolder());

        auto* object =
            dynamic_cast<KeyPointsTrackerRenderObject*>(render.displayAid(RenderObjectType::KeyPointsTracker));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(render.displayAid(RenderObjectType::KeyPointsTracker), object);
        EXPECT_FALSE(object->isVisible());
        EXPECT_EQ(object->colour(), Ogre::ColourValue(1, 1, 0, 1)) << "the shipped #FFFF00";
        EXPECT_EQ(object->markerSize(), 0.5f);
        render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::keyPoints, true));
        EXPECT_TRUE(object->isVisible());

        settings.setValue("Rendering", "KeyPointsColor", std::string("#00ff00"));
        settings.setValue("Rendering", "KeyPointsSize", 1.5);
        EXPECT_EQ(object->colour(), Ogre::ColourValue(0, 1, 0, 1));
        EXPECT_EQ(object->markerSize(), 1.5f);

        // The flight starts in the scene's world: the key points' render
        // poses under the workspace transform.
        render.ogreScene()->setWorldTransform(Eigen::Vector3d(100, 0, 0), 2.0, Eigen::Quaterniond::Identity());
        tracker.addKeyPoint(Eigen::Vector3d(0, 0, 0), Eigen::Quaterniond::Identity());
        tracker.addKeyPoint(Eigen::Vector3d(3, 0, 0), Eigen::Quaterniond::Identity());
        EXPECT_EQ(object->markerCount(), 2);
        OgreCameraController* controller = render.viewport().cameraController();
        EXPECT_EQ(controller->animationDuration(), 3.0f);
        tracker.setLoop(true);
        viewport->playKeyPoints();
        ASSERT_TRUE(controller->isAnimating());
        ASSERT_NE(controller->animationState(), nullptr);
        EXPECT_TRUE(controller->animationState()->loop());
        controller->stepAnimation(1.5f);
        EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(103, 0, 0)).norm(), 1e-9);
        controller->stepAnimation(1.5f);
        EXPECT_LT((controller->cameraPosition() - Eigen::Vector3d(100, 0, 0)).norm(), 1e-9) << "looped";
        viewport->stopCameraAnimation();
        EXPECT_FALSE(controller->isAnimating());
        // Recording never loops.
        viewport->startVideoRecording(0.04f);
        ASSERT_NE(controller->animationState(), nullptr);
        EXPECT_FALSE(controller->animationState()->loop());
        viewport->stopCameraAnimation();
        context.setViewport(nullptr);
    }
    EXPECT_EQ(tracker.size(), 2) << "the key points outlive the view";
}
