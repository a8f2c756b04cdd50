// The render document's view on its own: the active view it reaches, the
// first window it announces, and the render loop that draws a frame when
// one is due and none while the view is idle or stopped.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "support/ConditionWait.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/RenderDocument/ActiveView.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// What the controller asked of the view it was given.
struct ControllerTestView : ActiveView {
    void setCameraTarget(const Eigen::Vector3d& p) override { targets.push_back(p); }
    void clearCurrentCamera() override {}
    void resetView() override { ++resets; }
    void createOverlays() override { ++overlays; }
    void setUnit(const std::string& unit) override { units.push_back(unit); }
    std::vector<Eigen::Vector3d> targets;
    std::vector<std::string> units;
    int resets = 0;
    int overlays = 0;
};

struct ControllerScene {
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
};

} // namespace

// Without OGRE: no window and no view, and the loop starts and stops
// without drawing; the view it is given hears the camera target, the reset,
// the overlays once the scene is ready and the document's unit.
TEST(ViewportController, ReachesTheActiveViewWithoutAScene)
{
    RenderingTest::ensureApplication();
    ControllerScene s;
    ViewportController& viewport = s.render.viewport();
    EXPECT_EQ(viewport.createRenderWindow(0, 32, 32), nullptr);
    EXPECT_EQ(viewport.createViewport(0, 32, 32), nullptr);
    EXPECT_FALSE(viewport.hasWindow());
    EXPECT_EQ(viewport.activeViewport(), nullptr);
    EXPECT_EQ(viewport.cameraController(), nullptr);

    ControllerTestView view;
    viewport.setActiveView(&view);
    EXPECT_EQ(viewport.activeView(), &view);
    viewport.setCameraTarget(Eigen::Vector3d(1.0, 2.0, 3.0));
    ASSERT_EQ(view.targets.size(), 1u);
    EXPECT_TRUE(view.targets[0].isApprox(Eigen::Vector3d(1.0, 2.0, 3.0)));
    s.render.resetView();
    EXPECT_EQ(view.resets, 1);
    EXPECT_FALSE(viewport.isSceneReady());
    viewport.setSceneReady();
    EXPECT_TRUE(viewport.isSceneReady());
    EXPECT_EQ(view.overlays, 1);
    s.document.setUnitOfMeasurement("ft");
    ASSERT_FALSE(view.units.empty());
    EXPECT_EQ(view.units.back(), "ft");

    EXPECT_TRUE(s.render.isRenderingStopped());
    s.render.startRendering();
    EXPECT_FALSE(s.render.isRenderingStopped());
    const std::uint64_t ticks = viewport.cameraTicks();
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return viewport.cameraTicks() >= ticks + 2; }));
    EXPECT_EQ(viewport.framesRendered(), 0u) << "nothing to draw into";
    s.render.stopRendering();
    EXPECT_TRUE(s.render.isRenderingStopped());
    const std::uint64_t stopped = viewport.cameraTicks();
    EXPECT_TRUE(VeskTest::processEventsForTicks(std::chrono::milliseconds(100), 3));
    EXPECT_EQ(viewport.cameraTicks(), stopped) << "a stopped loop ticks no more";
}

// With OGRE on a hidden window: the first window is announced, runs the
// waiting scene set-up and becomes the active view; a started loop draws a first frame, an idle view
// draws none over several camera ticks, a requested frame or a signal of a
// followed source draws one, a stopped loop draws nothing, and held frames
// come as one frame once released.
TEST(ViewportController, DrawsAFrameOnlyWhenOneIsDue)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    RenderingTest::ensureApplication();
    ControllerScene s;
    ASSERT_TRUE(s.render.initializeOgre(OgreScene::defaultPluginFolder()));
    ViewportController& viewport = s.render.viewport();
    int announced = 0;
    QObject::connect(&viewport, &ViewportController::firstWindowCreated, [&announced] { ++announced; });
    // The scene set-up waits for the first window.
    s.render.initializeScene(RenderingTest::programFolder());
    EXPECT_FALSE(viewport.isSceneReady());
    Viewport* view = viewport.createViewport(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(viewport.hasWindow());
    EXPECT_TRUE(viewport.isSceneReady()) << "the waiting set-up ran with the first window";
    EXPECT_EQ(viewport.activeView(), view);
    EXPECT_EQ(viewport.activeViewport(), view);
    ASSERT_NE(viewport.cameraController(), nullptr);

    ASSERT_FALSE(s.render.isRenderingStopped());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return viewport.framesRendered() >= 1; })) << "no first frame";
    // Idle: the camera rests, nothing asked for a frame.
    auto framesOverCameraTicks = [&](int count) {
        const std::uint64_t frames = viewport.framesRendered(), ticks = viewport.cameraTicks();
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return viewport.cameraTicks() >= ticks + count; }));
        return viewport.framesRendered() - frames;
    };
    framesOverCameraTicks(1); // the frame a settling view may still owe
    EXPECT_EQ(framesOverCameraTicks(3), 0u) << "an idle view draws nothing";

    std::uint64_t before = viewport.framesRendered();
    viewport.requestFrame();
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return viewport.framesRendered() > before; }));
    EXPECT_EQ(framesOverCameraTicks(3), 0u) << "one frame per request";

    WorkspaceDocument other{s.context};
    viewport.requestFrameOnSignalsOf(&other);
    before = viewport.framesRendered();
    other.setUnitOfMeasurement("m");
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return viewport.framesRendered() > before; }))
        << "a followed source's signal draws a frame";

    s.render.stopRendering();
    viewport.requestFrame();
    before = viewport.framesRendered();
    EXPECT_TRUE(VeskTest::processEventsForTicks(std::chrono::milliseconds(10), 20));
    EXPECT_EQ(viewport.framesRendered(), before) << "a stopped loop draws nothing";
    s.render.startRendering();
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return viewport.framesRendered() > before; }))
        << "starting again draws the frame asked for";

    // Held frames (a project being opened; holds nest): nothing is drawn
    // whatever asks, and the last release draws one frame.
    framesOverCameraTicks(1);
    s.render.holdFrames(true);
    s.render.holdFrames(true);
    viewport.requestFrame();
    s.document.setUnitOfMeasurement("ft");
    EXPECT_EQ(framesOverCameraTicks(3), 0u) << "held frames are not drawn";
    s.render.holdFrames(false);
    EXPECT_EQ(framesOverCameraTicks(3), 0u) << "one hold is left";
    s.render.holdFrames(false);
    EXPECT_EQ(framesOverCameraTicks(3), 1u) << "the release draws one frame";
}
