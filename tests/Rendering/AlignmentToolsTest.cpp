// The alignment tools against a view whose model is the square [0, 10]^2 at
// z = 0 seen from above (x right, y up): clicks at (x, y) hit (x, y, 0),
// clicks outside the square hit nothing. A small manager runs the picker
// as the program's does: an ended tool is announced, then deleted later.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>
#include <QCoreApplication>
#include <QMouseEvent>

#include "Rendering/AlignWithAxisTool.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/AlignWithThreePointsTool.h"
#include "Rendering/AlignWithTriangleTool.h"
#include "Rendering/AxisAlignRenderObject.h"
#include "Rendering/CaptureTestSupport.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/ThreePointsAlignRenderObject.h"
#include "Rendering/Tool.h"
#include "Rendering/ToolControl.h"
#include "Rendering/TriangleAlignRenderObject.h"
#include "VeskCore/Settings/SettingsXml.h"

namespace {

class SquareModelView : public PickingView {
public:
    PickingRay pickingRay(double x, double y) const override
    {
        PickingRay ray;
        ray.origin = Eigen::Vector3d(x, y, 10);
        ray.direction = Eigen::Vector3d(0, 0, -1);
        return ray;
    }
    bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const override
    {
        const Eigen::Vector3d& o = ray.origin;
        if (o.x() < 0 || o.y() < 0 || o.x() > 10 || o.y() > 10)
            return false;
        point = Eigen::Vector3d(o.x(), o.y(), 0);
        return true;
    }
};

// Ends the active tool after an event when asked to, and on escape().
class AlignTestManager : public ToolControl {
public:
    ~AlignTestManager() override { delete mActive; }
    void setTool(Tool* tool) override
    {
        if (mActive)
            end();
        if (!tool)
            return;
        mActive = tool;
        tool->setControl(this);
        tool->setEnabled(true);
    }
    void requestToolFinish() override { mFinish = true; }
    Tool* active() const { return mActive; }

    void send(QEvent::Type type, double x, double y, Qt::MouseButton button = Qt::LeftButton)
    {
        if (!mActive)
            return;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, QPointF(x, y), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        mActive->handleEvent(nullptr, &event);
        if (mFinish && mActive)
            end();
        mFinish = false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void click(double x, double y)
    {
        send(QEvent::MouseButtonPress, x, y);
        send(QEvent::MouseButtonRelease, x, y);
    }
    void move(double x, double y) { send(QEvent::MouseMove, x, y); }
    // Escape in the view: the tool ends.
    void escape()
    {
        if (mActive)
            end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    void end()
    {
        Tool* tool = mActive;
        tool->setEnabled(false);
        mActive = nullptr;
        tool->setControl(nullptr);
        emit toolDisabled(tool);
        mFinish = false;
        tool->deleteLater();
    }

    Tool* mActive = nullptr;
    bool mFinish = false;
};

// A document and its render document, OGRE up when asked (and a display
// is there).
struct AlignScene {
    explicit AlignScene(bool withOgre)
    {
        if (withOgre && render.initializeOgre(OgreScene::defaultPluginFolder())) {
            render.viewport().createRenderWindow(0, RenderingTest::kGrabWidth, RenderingTest::kGrabHeight);
            render.initializeScene(RenderingTest::programFolder());
        }
    }
    RecordingPrompts prompts;
    VeskCore::SettingsXml settings;
    ApplicationContext context{&settings, nullptr, &prompts};
    WorkspaceDocument document{context};
    RenderDocument render{document};
    SquareModelView view;
    AlignTestManager manager;
};

// Signals of a tool in order, with their vectors.
struct AlignLog {
    template <class T>
    void watch(T& tool)
    {
        QObject::connect(&tool, &T::started, [this] { events.push_back("started"); });
        QObject::connect(&tool, &T::cancelled, [this] { events.push_back("cancelled"); });
    }
    std::vector<std::string> events;
    std::vector<Eigen::Vector3d> vectors;
};

} // namespace

// Two picks give the unit vector from the second towards the first; a
// click on the background adds nothing; the same point twice (within
// 0.001) cancels, and so does a round ended after one pick.
TEST(AlignmentTools, AxisFromTwoClicks)
{
    AlignScene scene(false);
    AlignWithAxisTool tool(scene.render, scene.manager, scene.view);
    AlignLog log;
    log.watch(tool);
    QObject::connect(&tool, &AlignWithAxisTool::finished, [&](const Eigen::Vector3d& axis) {
        log.events.push_back("finished");
        log.vectors.push_back(axis);
    });

    tool.start();
    EXPECT_TRUE(tool.isRunning());
    scene.manager.click(2, 2);
    scene.manager.click(20, 20);
    EXPECT_EQ(tool.points().size(), 1u);
    scene.manager.click(5, 6);
    EXPECT_FALSE(tool.isRunning());
    EXPECT_EQ(scene.manager.active(), nullptr);
    ASSERT_EQ(log.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_LT((log.vectors[0] - Eigen::Vector3d(-3, -4, 0) / 5.0).norm(), 1e-12);

    struct Case {
        std::vector<Eigen::Vector2d> clicks;
        bool escape;
    };
    for (const Case& c : {Case{{Eigen::Vector2d(3, 3), Eigen::Vector2d(3.0009, 2.9991)}, false},
                          Case{{Eigen::Vector2d(3, 3)}, true}, Case{{}, true}}) {
        log.events.clear();
        tool.start();
        for (const Eigen::Vector2d& at : c.clicks)
            scene.manager.click(at.x(), at.y());
        if (c.escape)
            scene.manager.escape();
        EXPECT_EQ(log.events, (std::vector<std::string>{"started", "cancelled"})) << c.clicks.size() << " clicks";
    }
    // A new round forgets the old picks.
    tool.start();
    EXPECT_TRUE(tool.points().empty());
    scene.manager.escape();
}

// Counter-clockwise as seen from the camera (above) gives the normal away
// from it, clockwise towards it; two picks at one point, three on a line or
// Escape after two points cancel.
TEST(AlignmentTools, TriangleNormalByWinding)
{
    AlignScene scene(false);
    AlignWithTriangleTool tool(scene.render, scene.manager, scene.view);
    AlignLog log;
    log.watch(tool);
    QObject::connect(&tool, &AlignWithTriangleTool::finished, [&](const Eigen::Vector3d& axis) {
        log.events.push_back("finished");
        log.vectors.push_back(axis);
    });
    struct Case {
        const char* name;
        std::vector<Eigen::Vector2d> clicks;
        bool escape;
        const char* ending;
        Eigen::Vector3d normal;
    };
    const std::vector<Case> cases = {
        {"counter-clockwise", {{1, 1}, {6, 1}, {1, 4}}, false, "finished", Eigen::Vector3d(0, 0, -1)},
        {"clockwise", {{1, 1}, {1, 4}, {6, 1}}, false, "finished", Eigen::Vector3d(0, 0, 1)},
        {"two at one point", {{1, 1}, {1.0005, 1}, {5, 5}}, false, "cancelled", Eigen::Vector3d::Zero()},
        {"on one line", {{1, 1}, {2, 2}, {4, 4}}, false, "cancelled", Eigen::Vector3d::Zero()},
        {"escape after two", {{1, 1}, {6, 1}}, true, "cancelled", Eigen::Vector3d::Zero()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        log.vectors.clear();
        tool.start();
        for (const Eigen::Vector2d& at : c.clicks)
            scene.manager.click(at.x(), at.y());
        if (c.escape)
            scene.manager.escape();
        EXPECT_EQ(log.events, (std::vector<std::string>{"started", c.ending}));
        EXPECT_FALSE(tool.isRunning());
        if (!log.vectors.empty()) {
            EXPECT_LT((log.vectors[0] - c.normal).norm(), 1e-12);
        }
    }
}

// After the third click the receiver gets finished with both axes (not
// normalised), then cancelled; picks that span no plane give cancelled
// only; a round still running when the tool starts again is cancelled.
TEST(AlignmentTools, ThreePointsFinishThenCancel)
{
    AlignScene scene(false);
    AlignWithThreePointsTool tool(scene.render, scene.manager, scene.view);
    AlignLog log;
    log.watch(tool);
    QObject::connect(&tool, &AlignWithThreePointsTool::finished,
                     [&](const Eigen::Vector3d& x, const Eigen::Vector3d& y) {
                         log.events.push_back("finished");
                         log.vectors.push_back(x);
                         log.vectors.push_back(y);
                     });
    tool.start();
    scene.manager.click(2, 3);
    scene.manager.click(50, 50);
    EXPECT_EQ(tool.stage(), 1);
    scene.manager.click(6, 3);
    scene.manager.click(2, 9);
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "finished", "cancelled"}));
    ASSERT_EQ(log.vectors.size(), 2u);
    EXPECT_EQ(log.vectors[0], Eigen::Vector3d(4, 0, 0));
    EXPECT_EQ(log.vectors[1], Eigen::Vector3d(0, 6, 0));
    EXPECT_EQ(tool.stage(), 0);

    for (const std::vector<Eigen::Vector2d>& clicks :
         {std::vector<Eigen::Vector2d>{{2, 2}, {2, 2}, {5, 5}}, std::vector<Eigen::Vector2d>{{1, 1}, {3, 3}, {9, 9}},
          std::vector<Eigen::Vector2d>{{1, 1}, {3, 3}, {3, 3}}}) {
        log.events.clear();
        tool.start();
        for (const Eigen::Vector2d& at : clicks)
            scene.manager.click(at.x(), at.y());
        EXPECT_EQ(log.events, (std::vector<std::string>{"started", "cancelled"}));
    }

    log.events.clear();
    tool.start();
    scene.manager.click(2, 3);
    tool.start();
    EXPECT_EQ(log.events, (std::vector<std::string>{"started", "cancelled", "started"}));
    EXPECT_EQ(tool.stage(), 0);
    EXPECT_TRUE(tool.isRunning());
    scene.manager.escape();
}

// The previews: each round adds its ghost and its end removes and deletes
// it. The axis ghost ignores moves before the first click, then follows
// the cursor over the model and stays where it was over the background;
// the triangle and three-point ghosts stay hidden until the first pick's
// move. A scene cleared under a running round leaves the tool sound.
TEST(AlignmentTools, PreviewsFollowTheCursorAndGoWithTheRound)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    AlignScene scene(true);
    ASSERT_TRUE(scene.render.ogreScene());

    AlignWithAxisTool axis(scene.render, scene.manager, scene.view);
    axis.start();
    QPointer<GhostRenderObject> ghost = axis.ghost();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->name(), "AxisAlignGhost");
    EXPECT_TRUE(scene.render.scene().ghosts().contains(ghost.data()));
    EXPECT_TRUE(ghost->isVisible());
    auto* line = static_cast<AxisAlignRenderObject*>(ghost.data());
    scene.manager.move(4, 4);
    EXPECT_EQ(line->secondPoint(), Eigen::Vector3d::Zero());
    scene.manager.click(1, 2);
    EXPECT_EQ(line->firstPoint(), Eigen::Vector3d(1, 2, 0));
    scene.manager.move(7, 8);
    EXPECT_EQ(line->secondPoint(), Eigen::Vector3d(7, 8, 0));
    EXPECT_GT(RenderingTest::sectionCount(*line->manualObject()), 0u);
    scene.manager.move(70, 8);
    EXPECT_EQ(line->secondPoint(), Eigen::Vector3d(7, 8, 0));
    scene.manager.click(7, 8);
    EXPECT_TRUE(ghost.isNull()) << "the ended round's ghost is deleted";
    EXPECT_TRUE(scene.render.scene().ghosts().isEmpty());

    AlignWithTriangleTool triangle(scene.render, scene.manager, scene.view);
    triangle.start();
    ghost = triangle.ghost();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->name(), "TriangleAlignGhost");
    EXPECT_FALSE(ghost->isVisible());
    scene.manager.move(3, 3);
    EXPECT_FALSE(ghost->isVisible());
    scene.manager.click(1, 1);
    scene.manager.move(3, 3);
    EXPECT_TRUE(ghost->isVisible());
    EXPECT_EQ(static_cast<TriangleAlignRenderObject*>(ghost.data())->points().size(), 1u);
    scene.manager.escape();
    EXPECT_TRUE(ghost.isNull());

    AlignWithThreePointsTool plane(scene.render, scene.manager, scene.view);
    plane.start();
    ghost = plane.ghost();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->name(), "ThreePointsAlignGhost");
    EXPECT_FALSE(ghost->isVisible());
    scene.manager.move(3, 3);
    EXPECT_FALSE(ghost->isVisible());
    scene.manager.click(1, 1);
    scene.manager.move(3, 3);
    EXPECT_TRUE(ghost->isVisible());
    // The scene is cleared (the project closed) while the round runs.
    scene.render.clearScene();
    EXPECT_TRUE(ghost.isNull());
    EXPECT_EQ(plane.ghost(), nullptr);
    scene.manager.click(4, 1);
    scene.manager.escape();
    EXPECT_FALSE(plane.isRunning());
}
