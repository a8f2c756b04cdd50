// The viewport's standard views and reset, the render loop's timers and
// refinement, and the off-screen grabs of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include <OgreFrameListener.h>
#include <OgreManualObject.h>
#include <OgreRenderTargetListener.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <QCoreApplication>
#include <QImage>

#include "CaptureTestSupport.h"
#include "SceneTestSupport.h"
#include "support/ConditionWait.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/PointCloudRenderObject.h"
#include "Rendering/ControlPointsRenderObject.h"
#include "Rendering/DistancesRenderObject.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/OgreScene.h"
#include "Rendering/TransformsRenderTool.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/SceneCapture.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/ViewCamera.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace {

// A document with OGRE up, a hidden viewport and the Y-up axes.
struct ViewScene {
    // A negative camera style leaves Rendering/CameraStyle unset.
    explicit ViewScene(double gridSize = 50.0, unsigned width = 320, unsigned height = 240, int cameraStyle = -1)
    {
        RenderingTest::ensureApplication();
        settings.setValue("Application", "UpAxis", std::string("Y"));
        // The document was made before the store said Y up: it starts over
        // as the program's, whose store comes first.
        resetRenderingReferenceSystem(document);
        settings.setValue("Rendering", "GridSize", gridSize);
        if (cameraStyle >= 0)
            settings.setValue("Rendering", "CameraStyle", cameraStyle);
        context.setViewport(&render);
        available = render.initializeOgre(OgreScene::defaultPluginFolder());
        viewport = render.viewport().createViewport(0, width, height);
        render.initializeScene(RenderingTest::programFolder());
    }

    Eigen::Vector3d position() const { return render.viewport().cameraController()->cameraPosition(); }
    Eigen::Vector3d viewDirection() const
    {
        return render.viewport().cameraController()->cameraOrientation() * -Eigen::Vector3d::UnitZ();
    }
    Eigen::Vector3d up() const { return render.viewport().cameraController()->cameraOrientation() * Eigen::Vector3d::UnitY(); }

    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    bool available = false;
    Viewport* viewport = nullptr;
};

struct FrameCounter : Ogre::FrameListener {
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        ++frames;
        return true;
    }
    int frames = 0;
};

struct WindowUpdates : Ogre::RenderTargetListener {
    void preRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { ++count; }
    int count = 0;
};

// The render loop's timers' intervals (RenderDocumentViewports.cpp).
constexpr std::chrono::milliseconds kRenderTick{10}, kCameraTick{100};

// Runs the event loop until the condition holds: frames come slowly with
// software OpenGL on a loaded machine.
template <typename Condition>
bool runEventsUntil(Condition condition)
{
    return VeskTest::processEventsUntil(condition);
}

// Oriented cameras see a point; the points live as long as the test program.
DozuViD::Point* seenPoint()
{
    static DozuViD::PointCloud points;
    auto* point = new DozuViD::Point;
    points.addPoint(point);
    return point;
}

WorkspaceCameraPtr cameraLookingAlong(const Eigen::Vector3d& centre, const Eigen::Vector3d& lookDirection)
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    Eigen::Vector3d z = lookDirection.normalized();
    Eigen::Vector3d helper = std::abs(z.y()) < 0.9 ? Eigen::Vector3d::UnitY() : Eigen::Vector3d::UnitX();
    Eigen::Vector3d x = helper.cross(z).normalized();
    Eigen::Vector3d y = z.cross(x);
    Eigen::MatrixXd R(3, 3);
    R.row(0) = x.transpose();
    R.row(1) = y.transpose();
    R.row(2) = z.transpose();
    camera->setRotation(R);
    camera->setTranslation(-R * centre);
    camera->refreshProjection();
    camera->addPoint(seenPoint(), Eigen::Vector2d::Zero());
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0));
}

WorkspaceStereoPointCloudPtr denseCloud(int regular, int densification)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, regular);
    cloud->colors().resize(3, regular);
    cloud->normals().resize(3, regular);
    for (int i = 0; i < regular; ++i) {
        cloud->positions().col(i) << 0.1 * i, 0.0, 0.0;
        cloud->colors().col(i) << 0, 255, 0;
        cloud->normals().col(i) << 0.0f, 0.0f, 1.0f;
    }
    cloud->densificationPositions() = VeskBramor::QuantisedPositions(Eigen::Matrix3Xd(), cloud->mainFrame());
    cloud->densificationPositions().resize(3, densification);
    cloud->densificationColors().resize(3, densification);
    for (int i = 0; i < densification; ++i) {
        cloud->densificationPositions().setCol(i, Eigen::Vector3d(0.1 * i, 0.1, 0.0));
        cloud->densificationColors().col(i) << 0, 0, 255;
        cloud->densificationParents().push_back(0);
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName("Dense");
    return element;
}

int visibleChunks(const StereoPointCloudRenderObject& cloud)
{
    int n = 0;
    for (const Ogre::ManualObject* chunk : cloud.chunks())
        n += chunk && chunk->isVisible() ? 1 : 0;
    return n;
}

// A dense cloud of 20 regular points in the scene's document, shown; null
// without its render object.
StereoPointCloudRenderObject* addShownDenseCloud(ViewScene& s, int densification)
{
    const WorkspaceStereoPointCloudPtr element = denseCloud(20, densification);
    addStereoPointCloud(s.document, element);
    StereoPointCloudRenderObject* cloud = s.render.scene().stereoPointCloudRenderObject(element.get());
    if (cloud)
        cloud->setVisible(true);
    return cloud;
}

// The chunks each frame draws.
struct ChunksPerFrame : Ogre::FrameListener {
    const StereoPointCloudRenderObject* cloud = nullptr;
    std::vector<int> drawn;
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        drawn.push_back(visibleChunks(*cloud));
        return true;
    }
};

} // namespace

// Counting camera directions: the most common side wins, ties go to the
// lower index (+U, -U, +B, -B, +L, -L).
TEST(Viewport, ResetViewPicksTheSideOfMostPhotographs)
{
    const Eigen::Vector3d u = Eigen::Vector3d::UnitY(), b = Eigen::Vector3d::UnitZ(), l = -Eigen::Vector3d::UnitX();
    struct Case {
        int towardsUp, towardsFront, towardsLeft;
        int expected;
    };
    for (const Case& c : {Case{3, 2, 0, 0}, Case{2, 2, 0, 0}, Case{1, 2, 0, 3}, Case{0, 1, 1, 3}, Case{0, 0, 1, 4},
                          Case{0, 0, 0, 0}}) {
        std::vector<Eigen::Vector3d> directions;
        for (int i = 0; i < c.towardsUp; ++i)
            directions.push_back((u + 0.1 * b).normalized());
        for (int i = 0; i < c.towardsFront; ++i)
            directions.push_back(-b);
        for (int i = 0; i < c.towardsLeft; ++i)
            directions.push_back(l);
        EXPECT_EQ(Viewport::dominantDirection(directions, u, b, l), c.expected)
            << c.towardsUp << " " << c.towardsFront << " " << c.towardsLeft;
    }
}

// The six standard views of a box with half extents (3, 4, 5) at M with Y
// up: d is the larger of the largest half extent and half the grid size
// (25 for grid 50, 5 for grid 8).
TEST(Viewport, StandardViewsLookAtTheBoxFromItsSides)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const Eigen::Vector3d m(1, 2, 3);
    for (double grid : {50.0, 8.0}) {
        ViewScene s(grid);
        ASSERT_TRUE(s.available);
        ASSERT_NE(s.viewport, nullptr);
        s.render.boxEditor().setBoundingBox({3, 4, 5}, {m.x(), m.y(), m.z()}, {1, 0, 0, 0});
        const double d = grid == 50.0 ? 25.0 : 5.0;
        struct Case {
            void (Viewport::*view)();
            Eigen::Vector3d position, direction, up;
        };
        const Case cases[] = {
            {&Viewport::setBackView, {0, 0, d}, {0, 0, -1}, {0, 1, 0}},
            {&Viewport::setFrontView, {0, 0, -d}, {0, 0, 1}, {0, 1, 0}},
            {&Viewport::setLeftView, {-d, 0, 0}, {1, 0, 0}, {0, 1, 0}},
            {&Viewport::setRightView, {d, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
            {&Viewport::setUpView, {0, d, 0}, {0, -1, 0}, {0, 0, 1}},
            {&Viewport::setDownView, {0, -d, 0}, {0, 1, 0}, {0, 0, -1}},
        };
        for (const Case& c : cases) {
            (s.viewport->*c.view)();
            EXPECT_LT((s.position() - (m + c.position)).norm(), 1e-9) << s.position().transpose();
            EXPECT_LT((s.viewDirection() - c.direction).norm(), 1e-9) << s.viewDirection().transpose();
            EXPECT_LT((s.up() - c.up).norm(), 1e-9) << s.up().transpose();
        }
    }
}

// Without oriented cameras the view stands a grid size up and two in front
// of the workspace box (the unit box: of the origin), farther for a box
// larger than the grid, and looks at it; with cameras it takes the side
// most of them shot from.
TEST(Viewport, ResetViewFromTheCameras)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s(50.0);
    ASSERT_NE(s.viewport, nullptr);
    s.viewport->resetView();
    EXPECT_LT((s.position() - Eigen::Vector3d(0, 50, -100)).norm(), 1e-9) << s.position().transpose();
    EXPECT_LT((s.viewDirection() - Eigen::Vector3d(0, -50, 100).normalized()).norm(), 1e-9);
    struct BoxCase {
        Eigen::Vector3d centre, half, offset;
    };
    for (const BoxCase& c : {BoxCase{{200, 10, -300}, {3, 4, 5}, {0, 50, -100}},
                             BoxCase{{-40, 5, 60}, {10, 40, 20}, {0, 80, -160}}}) {
        s.render.boxEditor().setBoundingBox({c.half.x(), c.half.y(), c.half.z()}, {c.centre.x(), c.centre.y(), c.centre.z()},
                                {1, 0, 0, 0});
        s.viewport->resetView();
        EXPECT_LT((s.position() - (c.centre + c.offset)).norm(), 1e-9) << s.position().transpose();
        EXPECT_LT((s.viewDirection() + c.offset.normalized()).norm(), 1e-9) << s.viewDirection().transpose();
    }
    s.render.boxEditor().resetBBox();

    // Three photographs taken from above (looking down), two from the left.
    for (int i = 0; i < 3; ++i)
        addCamera(s.document, cameraLookingAlong(Eigen::Vector3d(0.1 * i, 10, 0), -Eigen::Vector3d::UnitY()));
    for (int i = 0; i < 2; ++i)
        addCamera(s.document, cameraLookingAlong(Eigen::Vector3d(-10, 0.1 * i, 0), Eigen::Vector3d::UnitX()));
    ASSERT_EQ(getNumberOfCameras(s.document, false), 5);
    s.viewport->resetView();
    EXPECT_LT((s.position() - Eigen::Vector3d(0, 25, 0)).norm(), 1e-9) << s.position().transpose();
    EXPECT_LT((s.viewDirection() - Eigen::Vector3d(0, -1, 0)).norm(), 1e-9);
}

// A box much larger than the grid: the view after a job (reset with
// cameras) stands far enough off to show every corner of it, where the
// standard view of that side stands at its largest half extent.
TEST(Viewport, ResetViewShowsTheWholeBox)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s(8.0);
    ASSERT_NE(s.viewport, nullptr);
    const Eigen::Vector3d centre(100, 20, -50), half(30, 40, 50);
    s.render.boxEditor().setBoundingBox({half.x(), half.y(), half.z()}, {centre.x(), centre.y(), centre.z()},
                                        {1, 0, 0, 0});
    for (int i = 0; i < 3; ++i)
        addCamera(s.document, cameraLookingAlong(Eigen::Vector3d(0.1 * i, 10, 0), -Eigen::Vector3d::UnitY()));
    const ViewCamera& camera = s.render.viewport().cameraController()->viewCamera();
    const double fovY = camera.fieldOfViewY();
    const double fovX = 2.0 * std::atan(std::tan(fovY / 2.0) * camera.aspectRatio());
    const auto cornersSeen = [&] {
        int seen = 0;
        for (int c = 0; c < 8; ++c) {
            const Eigen::Vector3d corner =
                centre + Eigen::Vector3d(c & 1 ? half.x() : -half.x(), c & 2 ? half.y() : -half.y(),
                                         c & 4 ? half.z() : -half.z());
            const double angle = std::acos(std::clamp((corner - s.position()).normalized().dot(s.viewDirection()), -1.0, 1.0));
            seen += angle <= std::min(fovX, fovY) / 2.0 + 1e-9;
        }
        return seen;
    };
    s.viewport->setUpView();
    EXPECT_LT(cornersSeen(), 8) << "the standard view is a close-up";
    s.viewport->resetView();
    EXPECT_LT((s.viewDirection() - Eigen::Vector3d(0, -1, 0)).norm(), 1e-9);
    EXPECT_EQ(cornersSeen(), 8) << s.position().transpose();
}

// The view starts in the camera style of the settings; without one the
// controller keeps free look.
TEST(Viewport, StartsInTheCameraStyleOfTheSettings)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (const auto& [stored, expected] : {std::pair{-1, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 0}}) {
        ViewScene s(50.0, 320, 240, stored);
        ASSERT_NE(s.viewport, nullptr);
        EXPECT_EQ(s.render.viewport().cameraController()->cameraStyle(), expected) << "stored " << stored;
    }
}

// Looking through a workspace camera flies the view to the photograph's
// pose; none leaves the view where it is.
TEST(Viewport, LooksThroughAWorkspaceCamera)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    const WorkspaceCameraPtr camera = cameraLookingAlong(Eigen::Vector3d(3, 4, 5), Eigen::Vector3d(0, 0, -1));
    addCamera(s.document, camera);
    s.viewport->setCurrentCamera(camera.get());
    EXPECT_EQ(s.viewport->currentCamera(), camera.get());
    OgreCameraController& controller = *s.render.viewport().cameraController();
    ASSERT_TRUE(controller.isAnimating());
    for (int i = 0; i < 200 && controller.isAnimating(); ++i)
        controller.stepAnimation(0.05f);
    EXPECT_LT((s.position() - Eigen::Vector3d(3, 4, 5)).norm(), 1e-6) << s.position().transpose();
    EXPECT_LT((s.viewDirection() - Eigen::Vector3d(0, 0, -1)).norm(), 1e-6) << s.viewDirection().transpose();
    s.viewport->setCurrentCamera(nullptr);
    EXPECT_EQ(s.viewport->currentCamera(), nullptr);
}

// The render timer draws a frame when one is due (at the start, after a
// request) and none while nothing changes; stopped, nothing is drawn until
// it starts again.
TEST(RenderLoop, RenderTimerDrawsOnDemandUntilStopped)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    EXPECT_FALSE(s.render.isRenderingStopped()) << "the scene's set-up starts the loop";
    FrameCounter counter;
    s.render.ogreScene()->root()->addFrameListener(&counter);
    EXPECT_TRUE(runEventsUntil([&] { return counter.frames >= 1; })) << "the first frame";
    // Idle: no frame while the camera ticks five times (fifty render ticks).
    const auto idle = [&] {
        counter.frames = 0;
        const std::uint64_t ticks = s.render.viewport().cameraTicks();
        EXPECT_TRUE(runEventsUntil([&] { return s.render.viewport().cameraTicks() >= ticks + 5; }));
        return counter.frames;
    };
    EXPECT_EQ(idle(), 0);
    s.render.viewport().requestFrame();
    EXPECT_TRUE(runEventsUntil([&] { return counter.frames >= 1; })) << "a requested frame";
    EXPECT_EQ(idle(), 0);

    s.render.stopRendering();
    EXPECT_TRUE(s.render.isRenderingStopped());
    s.render.viewport().requestFrame();
    counter.frames = 0;
    // As many render ticks as drew three frames and more: a timer still
    // running would have fired with them.
    ASSERT_TRUE(VeskTest::processEventsForTicks(kRenderTick, 20));
    EXPECT_EQ(counter.frames, 0);

    s.render.startRendering();
    s.render.startRendering();
    EXPECT_FALSE(s.render.isRenderingStopped());
    EXPECT_TRUE(runEventsUntil([&] { return counter.frames >= 1; })) << "restarting draws";
    s.render.ogreScene()->root()->removeFrameListener(&counter);
}

// A window of 100 pixels or less in either direction is not drawn.
TEST(RenderLoop, SmallWindowsAreNotDrawn)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    for (auto [width, height, drawn] : {std::tuple{101u, 101u, 1}, std::tuple{100u, 400u, 0}}) {
        ViewScene s(50.0, width, height);
        ASSERT_NE(s.viewport, nullptr);
        s.render.stopRendering();
        WindowUpdates updates;
        s.viewport->renderWindow()->addListener(&updates);
        s.viewport->renderFrame();
        s.viewport->renderWindow()->removeListener(&updates);
        EXPECT_EQ(updates.count, drawn) << width << " x " << height;
    }
}

// Refinement: while the camera moves the dense cloud shows no detail
// chunk, from the first frame of the motion on; once it rests, a camera
// tick shows all its detail.
TEST(RenderLoop, RefinesDenseCloudsOnlyWhileTheCameraRests)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    s.render.stopRendering();
    StereoPointCloudRenderObject* cloud = addShownDenseCloud(s, 400);
    ASSERT_NE(cloud, nullptr);

    OgreCameraController& controller = *s.render.viewport().cameraController();
    s.render.startRendering();
    EXPECT_TRUE(runEventsUntil([&] { return visibleChunks(*cloud) >= 2; }))
        << "camera ticks add chunks while the camera rests";

    // The chunks each frame draws, from the first frame of the motion on.
    ChunksPerFrame perFrame;
    perFrame.cloud = cloud;
    s.render.ogreScene()->root()->addFrameListener(&perFrame);
    controller.animateTo(Eigen::Vector3d(0, 500, 500), Eigen::Quaterniond::Identity(), 30.0f);
    ASSERT_TRUE(controller.isMoving());
    EXPECT_TRUE(runEventsUntil([&] { return perFrame.drawn.size() >= 2; }));
    ASSERT_TRUE(controller.isMoving());
    s.render.ogreScene()->root()->removeFrameListener(&perFrame);
    EXPECT_EQ(visibleChunks(*cloud), 0) << "render ticks strip the cloud while the camera moves";
    ASSERT_FALSE(perFrame.drawn.empty());
    EXPECT_EQ(perFrame.drawn.front(), 0) << "the first moving frame is drawn without the detail";

    controller.stopMotion();
    ASSERT_FALSE(controller.isMoving());
    // The moving frames drew the regular points: the next camera tick shows every chunk.
    const std::uint64_t ticks = s.render.viewport().cameraTicks();
    EXPECT_TRUE(runEventsUntil([&] { return s.render.viewport().cameraTicks() > ticks; }));
    EXPECT_EQ(visibleChunks(*cloud), 10) << "one camera tick shows every chunk";

    s.settings.setValue("Rendering", "IncrementalRenderingEnabled", false);
    controller.animateTo(Eigen::Vector3d(0, -500, 500), Eigen::Quaterniond::Identity(), 30.0f);
    const int before = visibleChunks(*cloud);
    ASSERT_TRUE(VeskTest::processEventsForTicks(kCameraTick, 3));
    EXPECT_EQ(visibleChunks(*cloud), before) << "without incremental rendering the ticks leave the cloud alone";
    s.render.stopRendering();
}

// A resting dense cloud goes on the screen in two frames: its regular points,
// then all its detail at once, whatever its size (1.5 M densification
// points: more than a camera tick used to add), and so again after a
// rebuild.
TEST(RenderLoop, DrawsTheRegularPointsThenTheWholeCloud)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    s.render.stopRendering();
    StereoPointCloudRenderObject* cloud = addShownDenseCloud(s, 1500000);
    ASSERT_NE(cloud, nullptr);
    ChunksPerFrame perFrame;
    perFrame.cloud = cloud;
    s.render.ogreScene()->root()->addFrameListener(&perFrame);
    s.render.startRendering();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "opened" : "rebuilt");
        const std::uint64_t ticks = s.render.viewport().cameraTicks();
        // Until two camera ticks after every chunk was drawn.
        std::uint64_t whole = 0;
        EXPECT_TRUE(runEventsUntil([&] {
            if (whole == 0 && visibleChunks(*cloud) == 10 && perFrame.drawn.size() >= 2)
                whole = s.render.viewport().cameraTicks();
            return whole > 0 && s.render.viewport().cameraTicks() >= whole + 2;
        }));
        EXPECT_GT(s.render.viewport().cameraTicks(), ticks);
        ASSERT_GE(perFrame.drawn.size(), 2u);
        EXPECT_EQ(perFrame.drawn.front(), 0) << "the regular points first";
        for (std::size_t i = 1; i < perFrame.drawn.size(); ++i)
            EXPECT_EQ(perFrame.drawn[i], 10) << "then every chunk at once, frame " << i;
        perFrame.drawn.clear();
        cloud->setColorEnabled(false);
        s.render.viewport().requestFrame();
    }
    s.render.stopRendering();
    s.render.ogreScene()->root()->removeFrameListener(&perFrame);
}

// The frame that ends a hold (a project opened) draws a resting dense
// cloud whole: its regular points alone first would put the complete
// picture off by a frame. Later rebuilds go in two frames again.
TEST(RenderLoop, TheFrameAfterAHoldDrawsTheWholeCloud)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    s.render.stopRendering();
    ViewportController& viewport = s.render.viewport();
    s.render.holdFrames(true);
    StereoPointCloudRenderObject* cloud = addShownDenseCloud(s, 4000);
    ASSERT_NE(cloud, nullptr);
    ChunksPerFrame perFrame;
    perFrame.cloud = cloud;
    s.render.ogreScene()->root()->addFrameListener(&perFrame);
    s.render.startRendering();
    const std::uint64_t ticks = viewport.cameraTicks();
    EXPECT_TRUE(runEventsUntil([&] { return viewport.cameraTicks() >= ticks + 2; }));
    EXPECT_TRUE(perFrame.drawn.empty()) << "held";
    EXPECT_EQ(visibleChunks(*cloud), 0) << "no detail while held";
    s.render.holdFrames(false);
    EXPECT_TRUE(runEventsUntil([&] { return !perFrame.drawn.empty(); }));
    ASSERT_FALSE(perFrame.drawn.empty());
    EXPECT_EQ(perFrame.drawn.front(), 10) << "the release's frame draws every chunk";

    perFrame.drawn.clear();
    cloud->setColorEnabled(false);
    viewport.requestFrame();
    EXPECT_TRUE(runEventsUntil([&] { return perFrame.drawn.size() >= 2; }));
    ASSERT_GE(perFrame.drawn.size(), 2u);
    EXPECT_EQ(perFrame.drawn[0], 0) << "a rebuild draws the regular points first";
    EXPECT_EQ(perFrame.drawn[1], 10);
    s.render.stopRendering();
    s.render.ogreScene()->root()->removeFrameListener(&perFrame);
}

// grabImage renders the view off screen at the asked size: opaque, or with
// the background's alpha 0 when asked; the drawn points keep alpha 255.
TEST(RenderLoop, GrabImageHasTheSizeAndAlphaAsked)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    s.render.stopRendering();
    s.render.setDisplayOptions(DisplayOptions::with(&DisplayOptions::grid, false)); // its axes cross at the centre
    EXPECT_TRUE(s.viewport->grabImage(false).isNull()) << "no capture running";

    auto* shapes = new RenderingTest::TestShapes(*s.render.ogreScene(), "Shapes");
    shapes->items.push_back({Eigen::Vector3d::Zero(), 0.5, Eigen::Vector3f(1, 0, 0)});
    s.render.scene().addRenderObject(shapes);
    s.viewport->lookAt(Eigen::Vector3d(0, 0, 5), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());

    const QImage opaque = s.render.capture().grabImage(200, 150, false);
    ASSERT_EQ(opaque.size(), QSize(200, 150));
    EXPECT_EQ(qAlpha(opaque.pixel(2, 2)), 255);
    EXPECT_EQ(qAlpha(opaque.pixel(100, 75)), 255);
    EXPECT_GT(qRed(opaque.pixel(100, 75)), 200) << "the cube at the centre";

    const QImage clear = s.render.capture().grabImage(240, 120, true);
    ASSERT_EQ(clear.size(), QSize(240, 120));
    EXPECT_EQ(qAlpha(clear.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(120, 60)), 255);
    EXPECT_FALSE(s.viewport->isRenderingToTexture());

    // One object alone: the other is hidden in the image and shown again.
    auto* other = new RenderingTest::TestShapes(*s.render.ogreScene(), "Other");
    other->items.push_back({Eigen::Vector3d(1.5, 0, 0), 0.3, Eigen::Vector3f(0, 1, 0)});
    s.render.scene().addRenderObject(other);
    ImageCaptureSpec spec;
    spec.name = "Other";
    spec.keepAlpha = true;
    const QImage alone = s.render.capture().grabObjectImage(200, 150, spec);
    ASSERT_EQ(alone.size(), QSize(200, 150));
    EXPECT_EQ(qAlpha(alone.pixel(100, 75)), 0) << "the named object alone";
    EXPECT_TRUE(shapes->isVisible());
    EXPECT_TRUE(other->isVisible());
}

// A project loaded before the view's window exists (the program opens its
// argument while the window is being shown) is drawn once the scene is set
// up on that window.
TEST(RenderLoop, ElementsAddedBeforeTheWindowAreDrawn)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::ensureApplication();
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    ASSERT_TRUE(render.initializeOgre(OgreScene::defaultPluginFolder()));
    render.initializeScene(RenderingTest::programFolder());
    const WorkspaceStereoPointCloudPtr early = denseCloud(10, 0);
    addStereoPointCloud(document, early);
    // A sparse cloud away from the origin, as a project opened before the
    // window shows.
    const Eigen::Vector3d centre(200, 10, 40);
    VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
    for (int i = 0; i < 8; ++i) {
        auto* point = new DozuViD::Point;
        const Eigen::Vector3d corner(i & 1, (i >> 1) & 1, (i >> 2) & 1);
        const Eigen::Vector3d p = centre + corner - Eigen::Vector3d::Constant(0.5);
        point->setPosition(p.x(), p.y(), p.z());
        cloud->addPoint(point);
    }
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(cloud)));
    EXPECT_EQ(render.scene().stereoPointCloudRenderObject(early.get()), nullptr) << "nothing before the window";
    EXPECT_TRUE(render.isRenderingStopped());

    ASSERT_NE(render.viewport().createViewport(0, 320, 240), nullptr);
    EXPECT_NE(render.scene().stereoPointCloudRenderObject(early.get()), nullptr);
    EXPECT_FALSE(render.isRenderingStopped()) << "the scene's set-up ran on the first window";
    EXPECT_FALSE(render.capture().grabImage(160, 120, false).isNull());
    EXPECT_TRUE(prompts.lines.empty());
    // The view was reset onto the elements drawn late: it looks at the box
    // fitted to the sparse cloud.
    const OgreCameraController& camera = *render.viewport().cameraController();
    const Eigen::Vector3d box = render.boxEditor().object()->derivedPosition();
    EXPECT_LT((box - centre).norm(), 0.5) << box.transpose();
    const Eigen::Vector3d look = camera.cameraOrientation() * -Eigen::Vector3d::UnitZ();
    EXPECT_GT((box - camera.cameraPosition()).normalized().dot(look), 0.9999);
}

// A view's first frame is drawn while frames are held as long as the scene
// shows no element (a project still being read: the rasteriser is set up
// meanwhile); after it, or with an element in the scene, held frames wait
// for the release, which draws one.
TEST(RenderLoop, TheFirstFrameOfAnEmptyViewIsNotHeld)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::ensureApplication();
    for (bool withElement : {false, true}) {
        SCOPED_TRACE(withElement ? "an element in the scene" : "no element");
        RecordingPrompts prompts;
        VeskCore::SettingsXml settings;
        ApplicationContext context{&settings, nullptr, &prompts};
        WorkspaceDocument document{context};
        RenderDocument render{document};
        ASSERT_TRUE(render.initializeOgre(OgreScene::defaultPluginFolder()));
        render.initializeScene(RenderingTest::programFolder());
        if (withElement)
            addStereoPointCloud(document, denseCloud(10, 0));
        render.holdFrames(true);
        ASSERT_NE(render.viewport().createViewport(0, 320, 240), nullptr);
        ViewportController& viewport = render.viewport();
        auto framesOverCameraTicks = [&](int count) {
            const std::uint64_t frames = viewport.framesRendered(), ticks = viewport.cameraTicks();
            EXPECT_TRUE(runEventsUntil([&] { return viewport.cameraTicks() >= ticks + count; }));
            return viewport.framesRendered() - frames;
        };
        EXPECT_EQ(framesOverCameraTicks(3), withElement ? 0u : 1u) << "the first frame";
        viewport.requestFrame();
        EXPECT_EQ(framesOverCameraTicks(3), 0u) << "held frames after the first";
        render.holdFrames(false);
        EXPECT_EQ(framesOverCameraTicks(3), 1u) << "the release draws one frame";
        render.stopRendering();
    }
}

// Each frame keeps the control-point markers, the distance labels and the
// gizmo at their size on screen: twice as far, twice as large.
TEST(Viewport, FramesKeepMarkersLabelsAndTheGizmoAtScreenSize)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName("GCP");
    point->setPosition(Eigen::VectorXd(Eigen::Vector3d(-1, 0, 0)));
    addControlPoint(s.document, point);
    WorkspaceControlPointPtr other(new WorkspaceControlPoint);
    other->setName("GCP 2");
    other->setPosition(Eigen::VectorXd(Eigen::Vector3d(1, 0, 0)));
    addControlPoint(s.document, other);
    WorkspaceDistancePtr distance(new WorkspaceDistance);
    distance->setFirstControlPoint(point);
    distance->setSecondControlPoint(other);
    addDistance(s.document, distance);
    auto* points = dynamic_cast<ControlPointsRenderObject*>(s.render.displayAid(RenderObjectType::ControlPoints));
    auto* distances = dynamic_cast<DistancesRenderObject*>(s.render.displayAid(RenderObjectType::Distances));
    ASSERT_EQ(points->entries().size(), 2u);
    ASSERT_NE(distances->labelNode(distance), nullptr);
    Ogre::SceneNode* target = s.render.ogreScene()->objectsNode()->createChildSceneNode();
    TransformsRenderTool gizmo(target, "FrameGizmo", Eigen::Vector3d::Ones(), Eigen::Vector3d::Zero(),
                               &s.render.ogreScene()->renderFrame());
    ASSERT_TRUE(s.render.transformsTools().acquire(&gizmo));

    auto scalesFrom = [&](double distanceToScene) {
        s.viewport->lookAt(Eigen::Vector3d(0, 0, distanceToScene), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
        s.render.capture().grabImage(320, 240, false);
        return Eigen::Vector3d(points->entries().at(point.get()).markerNode->getScale().x,
                               distances->labelNode(distance)->getScale().x, gizmo.gizmoNode()->getScale().x);
    };
    const Eigen::Vector3d near = scalesFrom(10.0), far = scalesFrom(20.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(near[i], 0.0) << i;
        EXPECT_NEAR(far[i] / near[i], 2.0, 0.05) << i;
    }
    s.render.transformsTools().release(&gizmo);
}

// A grab with options shows the named element's object alone and the aids
// the options ask for; afterwards every object is as it was.
TEST(RenderLoop, GrabWithOptionsShowsTheNamedElementAndTheAidsAsked)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    ViewScene s;
    ASSERT_NE(s.viewport, nullptr);
    s.render.stopRendering();
    s.settings.setValue("Rendering", "PointCloudPointSize", 9.0);
    auto cloudAt = [&](const char* name, const Eigen::Vector3d& at, int r, int g) {
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        auto* point = new DozuViD::Point;
        point->setPosition(at.x(), at.y(), at.z());
        point->setColor(r, g, 0);
        cloud->addPoint(point);
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName(name);
        addPointCloud(s.document, element);
        return s.render.scene().pointCloudRenderObject(element.get());
    };
    PointCloudRenderObject* red = cloudAt("Red", Eigen::Vector3d(-1, 0, 0), 255, 0);
    PointCloudRenderObject* green = cloudAt("Green", Eigen::Vector3d(1, 0, 0), 0, 255);
    ASSERT_TRUE(red && green);
    s.viewport->lookAt(Eigen::Vector3d(0, 0, 5), Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY());
    ScreenshotOptions options;
    options.name = green->name();
    options.show.grid = false;
    options.show.boundingBox = false;
    options.keepAlpha = true;
    const QImage image = s.render.capture().grabImageWithOptions(200, 150, options);
    ASSERT_EQ(image.size(), QSize(200, 150));

    int reds = 0, greens = 0, lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            reds += qRed(c) > 200 && qGreen(c) < 60 ? 1 : 0;
            greens += qGreen(c) > 200 && qRed(c) < 60 ? 1 : 0;
            lit += qAlpha(c) > 0 ? 1 : 0;
        }
    EXPECT_EQ(reds, 0) << "the other cloud is hidden";
    EXPECT_GT(greens, 4);
    EXPECT_EQ(lit, greens) << "no grid: only the green point is drawn";
    EXPECT_TRUE(red->isVisible());
    EXPECT_TRUE(green->isVisible());
    EXPECT_TRUE(*s.render.displayOptions().grid);
}
