// The picker tool's signals for each configuration, on a view with known
// rays, points and a triangle.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QMouseEvent>

#include "Rendering/PickerTool.h"
#include "Rendering/RayPicker.h"
#include "Rendering/ToolControl.h"

namespace {

// Straight down the z axis through widget position (x, y). The scene: two
// points and, apart from them, one triangle at z = 1.
class PickerFakeView : public PickingView {
public:
    // Every ray starts at height 10, above the points at z = 0 and the triangle at z = 1. The
    // widget position is the ray's x and y, so a log entry such as "ray 5,5,10" names the event
    // that caused it.
    PickingRay pickingRay(double x, double y) const override
    {
        PickingRay ray;
        ray.origin = Eigen::Vector3d(x, y, 10);
        ray.direction = Eigen::Vector3d(0, 0, -1);
        return ray;
    }
    // Tries the points first, within 0.1 of the ray, and the triangle only when no point is hit.
    // When both miss, it returns false and leaves point as it was.
    bool pickPoint(const PickingRay& ray, Eigen::Vector3d& point) const override
    {
        // The picker takes two points on the ray instead of an origin and a direction.
        const Eigen::Vector3d target = ray.origin + ray.direction;
        RayPicker picker;
        const double points[] = {1, 1, 0, 5, 5, 0};
        const RayPicker::Index hit = picker.pickNearestPointAlongRay(points, 2, ray.origin, target, 0.1);
        if (hit >= 0) {
            // hit counts points, not numbers: hit 1 reads from index 3 and gives (5, 5, 0).
            point = Eigen::Map<const Eigen::Vector3d>(points + 3 * hit);
            return true;
        }
        // A right-angled triangle with its corner at (10, 10) and sides of 4. Position (11, 11)
        // lies inside it and gives (11, 11, 1); (30, 30) misses it.
        const double vertices[] = {10, 10, 1, 14, 10, 1, 10, 14, 1};
        const std::uint32_t triangle[] = {0, 1, 2};
        double x = 0, y = 0, z = 0;
        if (picker.pickMeshPoint(vertices, 3, triangle, 1, ray.origin, target, x, y, z) < 0)
            return false;
        point = Eigen::Vector3d(x, y, z);
        return true;
    }
};

class PickerFakeControl : public ToolControl {
public:
    // Only tells a null tool from a real one and never uses the pointer, so a test can see that
    // the tool asked to be ended.
    void setTool(Tool* tool) override { calls.push_back(tool ? "set tool" : "end tool"); }
    void requestToolFinish() override { calls.push_back("finish"); }
    std::vector<std::string> calls;
};

std::string pickerFormat(const Eigen::Vector3d& v)
{
    // %g writes whole numbers without decimals, so the expected strings can read "1,1,10".
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g,%g", v.x(), v.y(), v.z());
    return text;
}

// Feeds the tool a script of events and logs its signals.
struct PickerScript {
    // The connected lambdas capture this struct, so it has to outlive the tool's last signal. The
    // tests declare the script before the tool, which destroys the tool first.
    PickerFakeView view;
    std::vector<std::string> log;

    // All signals are written into one log, so comparing it checks their order as well as their
    // number and arguments.
    void watch(PickerTool& tool)
    {
        QObject::connect(&tool, &PickerTool::rayCasted,
                         [this](const PickingRay& r) { log.push_back("ray " + pickerFormat(r.origin)); });
        QObject::connect(&tool, &PickerTool::rayCastedMove,
                         [this](const PickingRay& r) { log.push_back("move " + pickerFormat(r.origin)); });
        QObject::connect(&tool, &PickerTool::pointPicked,
                         [this](const Eigen::Vector3d& p) { log.push_back("point " + pickerFormat(p)); });
        QObject::connect(&tool, &PickerTool::pickingStarted, [this] { log.push_back("started"); });
        QObject::connect(&tool, &PickerTool::pickingFinished, [this] { log.push_back("finished"); });
    }

    // p: left press, r: release, m: move, R: right press, d: double click.
    static bool send(PickerTool& tool, char what, double x, double y)
    {
        const QPointF at(x, y);
        const auto left = Qt::LeftButton;
        switch (what) {
        case 'p': {
            QMouseEvent e(QEvent::MouseButtonPress, at, left, left, Qt::NoModifier);
            return tool.handleEvent(nullptr, &e);
        }
        case 'R': {
            QMouseEvent e(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            return tool.handleEvent(nullptr, &e);
        }
        case 'r': {
            // A release reports no held buttons any more, as Qt does, while naming the left button
            // as the one that changed.
            QMouseEvent e(QEvent::MouseButtonRelease, at, left, Qt::NoButton, Qt::NoModifier);
            return tool.handleEvent(nullptr, &e);
        }
        case 'd': {
            QMouseEvent e(QEvent::MouseButtonDblClick, at, left, left, Qt::NoModifier);
            return tool.handleEvent(nullptr, &e);
        }
        default: {
            // The held buttons follow the tool's own state, so the same letter m is a drag after a
            // press and a hover after a release.
            QMouseEvent e(QEvent::MouseMove, at, Qt::NoButton, tool.isPressed() ? left : Qt::NoButton,
                          Qt::NoModifier);
            return tool.handleEvent(nullptr, &e);
        }
        }
    }
};

struct PickerStep {
    char what;
    double x, y;
};

} // namespace

TEST(PickerTool_, SignalOrderForEachConfiguration)
{
    // The three flags before trackMouseMove go to the tool's constructor; trackMouseMove is set
    // afterwards.
    struct Case {
        const char* name;
        bool pickPoints, trackWhilePressed, finishOnRelease, trackMouseMove;
        std::vector<PickerStep> steps;
        std::vector<std::string> expected;
    };
    // A press casts no ray and logs "started" only when points are picked. The ray is cast at the
    // release position: pressing at (1, 1) and releasing at (5, 5) logs "ray 5,5,10". A point
    // follows the ray that found it, and "finished" comes last. In the drag case the final hover
    // logs nothing, since the button is up and hover tracking is off.
    const std::vector<Case> cases = {
        {"alignment: hover moves cast rays, release finishes", false, false, true, true,
         {{'m', 1, 1}, {'m', 2, 2}, {'p', 1, 1}, {'r', 1, 1}},
         {"move 1,1,10", "move 2,2,10", "ray 1,1,10", "finished"}},
        {"without picking no point and no start", false, true, true, false,
         {{'p', 1, 1}, {'m', 5, 5}, {'r', 5, 5}},
         {"move 5,5,10", "ray 5,5,10", "finished"}},
        {"picking: start, point, then finished last", true, false, true, false,
         {{'p', 1, 1}, {'m', 3, 3}, {'r', 1, 1}},
         {"started", "ray 1,1,10", "point 1,1,0", "finished"}},
        {"drag picks along the way, then hovers do nothing", true, true, false, false,
         {{'p', 0, 0}, {'m', 5, 5}, {'m', 11, 11}, {'r', 11, 11}, {'m', 1, 1}},
         {"started", "move 5,5,10", "point 5,5,0", "move 11,11,10", "point 11,11,1", "ray 11,11,10",
          "point 11,11,1"}},
        {"background: a ray but no point", true, false, false, false,
         {{'p', 30, 30}, {'r', 30, 30}},
         {"started", "ray 30,30,10"}},
        {"release without a press still casts", false, false, true, false,
         {{'r', 2, 3}},
         {"ray 2,3,10", "finished"}},
        {"double click is swallowed", true, false, true, false, {{'d', 1, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script and tool for each case, so that no log entry or pressed state carries over.
        PickerScript script;
        PickerTool tool(&script.view, c.pickPoints, c.trackWhilePressed, c.finishOnRelease);
        tool.setTrackMouseMove(c.trackMouseMove);
        script.watch(tool);
        // Each event has to be reported as handled, including those that log nothing, such as the
        // double click and the ignored moves.
        for (const PickerStep& step : c.steps)
            EXPECT_TRUE(PickerScript::send(tool, step.what, step.x, step.y)) << step.what;
        EXPECT_EQ(script.log, c.expected);
        // Holds after the double click too, which has no release: it does not count as a press.
        EXPECT_FALSE(tool.isPressed());
    }
}

TEST(PickerTool_, LeftPressKeepsItsPositionAndRightPressEndsTheTool)
{
    PickerScript script;
    PickerFakeControl control;
    PickerTool tool(&script.view, true, true, true);
    EXPECT_EQ(tool.cursorShape(), Qt::CrossCursor);
    script.watch(tool);
    tool.setControl(&control);
    EXPECT_TRUE(PickerScript::send(tool, 'p', 4, 7));
    EXPECT_EQ(tool.pressX(), 4);
    EXPECT_EQ(tool.pressY(), 7);
    // The left press has logged "started", which has to go before the log can show that the right
    // press emits nothing.
    script.log.clear();

    // Declined, no ray cast; the manager is asked to end the tool.
    EXPECT_FALSE(PickerScript::send(tool, 'R', 1, 1));
    EXPECT_TRUE(script.log.empty());
    // The tool ends itself by setting a null tool on its control and does not use
    // requestToolFinish, which would have logged "finish".
    EXPECT_EQ(control.calls, std::vector<std::string>{"end tool"});
}
