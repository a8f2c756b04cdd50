// The rubber band's rectangle, rays and mode from the mouse, without a view.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>

#include "Interface/Common/RubberBandTool.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// Rays straight down through (x, y, 0).
struct FlatView : PickingView {
    // The origin carries the view coordinates unchanged, so a test can read back which position a
    // ray was asked for: (40, 60) gives the origin (40, 60, 10).
    PickingRay pickingRay(double x, double y) const override
    {
        PickingRay ray;
        ray.origin = Eigen::Vector3d(x, y, 10);
        ray.direction = Eigen::Vector3d(0, 0, -1);
        return ray;
    }
    bool pickPoint(const PickingRay&, Eigen::Vector3d&) const override { return false; }
};

// The event goes straight to the tool without an event loop. The result is the tool's own answer:
// true when it takes the event, false when the event is left to the view.
bool sendMouse(Tool& tool, QWidget& view, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, at, button, buttons, modifiers);
    return tool.handleEvent(&view, &event);
}

} // namespace

TEST(RubberBandTool_, EachReleaseAndTheEndEmitABand)
{
    InterfaceTest::ensureApplication();
    FlatView flat;
    SelectionToolContext context;
    // The rays come from this picking view, while the QWidget below is just the object the events
    // are addressed to. The context holds a pointer, so flat is declared before the tool and
    // outlives it.
    context.view = &flat;
    RubberBandTool tool(context, false);
    QWidget view;
    QSignalSpy bands(&tool, &RubberBandTool::motionFinished);

    // Idle: moves and releases go on to the view.
    EXPECT_FALSE(sendMouse(tool, view, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton));
    EXPECT_FALSE(sendMouse(tool, view, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton));
    EXPECT_FALSE(sendMouse(tool, view, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::RightButton));

    struct Case {
        const char* name;
        QPointF from, to;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton released;
        // Expected mode: 0 without keys, 1 with Control, 2 with Shift. Control wins when both are
        // held.
        int mode;
    };
    const std::vector<Case> cases = {
        {"down and right", {10, 20}, {40, 60}, Qt::NoModifier, Qt::LeftButton, 0},
        {"up and left, Control", {40, 60}, {10, 20}, Qt::ControlModifier, Qt::LeftButton, 1},
        {"Shift", {10, 20}, {40, 60}, Qt::ShiftModifier, Qt::LeftButton, 2},
        {"both keys add", {10, 20}, {40, 60}, Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton, 1},
        {"another button ends it", {10, 20}, {40, 60}, Qt::NoModifier, Qt::RightButton, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bands.clear();
        EXPECT_TRUE(sendMouse(tool, view, QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton));
        EXPECT_TRUE(sendMouse(tool, view, QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton));
        EXPECT_TRUE(tool.isDragging());
        // Only the release carries the modifiers; press and move are sent without them. The mode
        // therefore follows the keys held when the drag ends, not when it starts.
        EXPECT_TRUE(sendMouse(tool, view, QEvent::MouseButtonRelease, c.to, c.released, Qt::NoButton, c.modifiers));
        EXPECT_FALSE(tool.isDragging());
        ASSERT_EQ(bands.count(), 1);
        const auto band = bands.takeFirst().at(0).value<RubberBand>();
        // Not reordered: left and top are the press point.
        EXPECT_EQ(QPointF(band.left, band.top), c.from);
        // In the upward case left and top are 40 and 60 while right and bottom are 10 and 20, so
        // code that uses a band must allow for negative extents.
        EXPECT_EQ(QPointF(band.right, band.bottom), c.to);
        EXPECT_EQ(band.mode, c.mode);
        ASSERT_EQ(band.rays.size(), 4u);
        // The rays go round the rectangle from the press point, first along x. For (10, 20) to
        // (40, 60) the order is (10, 20), (40, 20), (40, 60), (10, 60).
        const Eigen::Vector3d corners[4] = {{c.from.x(), c.from.y(), 10}, {c.to.x(), c.from.y(), 10},
                                            {c.to.x(), c.to.y(), 10}, {c.from.x(), c.to.y(), 10}};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(band.rays[static_cast<std::size_t>(k)].origin, corners[k]) << k;
    }

    // Ending the tool emits the empty band.
    bands.clear();
    tool.setEnabled(false);
    ASSERT_EQ(bands.count(), 1);
    const auto empty = bands.takeFirst().at(0).value<RubberBand>();
    EXPECT_FALSE(empty.hasArea());
    // The empty band still has ray entries to index. A zero origin shows that the view was not
    // asked for this one, since its rays start at z = 10.
    EXPECT_EQ(empty.rays[0].origin, Eigen::Vector3d::Zero());
    EXPECT_EQ(empty.mode, 0);
}
