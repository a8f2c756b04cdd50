// The zoom steps, the pan behaviour and the image view dialog that uses
// both: wheel zoom through its steps, drag to pan, turns by 90 degrees.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "Interface/Common/PanBehavior.h"
#include "Interface/Common/ViewImageDialog.h"
#include "Interface/Common/Zoomable.h"
#include "InterfaceCore/InterfaceTestSupport.h"

namespace {

// Sends synthetic mouse, hover and wheel events to the viewport of a graphics view and checks the
// resulting scale, scroll bar values, cursor and transform. Zoomable and PanBehavior are tested on
// their own first, then at work inside ViewImageDialog. The events go out through
// QApplication::sendEvent, which returns after they are handled, so a check can follow at once
// without waiting. Expected transforms are built by scaledAndTurned and compared by sameTransform.
// The fixture sets up the application before each test, since Qt widgets cannot be created without
// one.
struct ImageView : ::testing::Test {
    void SetUp() override { InterfaceTest::ensureApplication(); }
};

TEST_F(ImageView, ZoomStepsThroughItsListAndAnnouncesEverySet)
{
    Zoomable zoom;
    // One log shared by the three signals also records their order; std::to_string writes six
    // decimals, so 0.75 appears as "0.750000".
    std::vector<std::string> signalsSeen;
    QObject::connect(&zoom, &Zoomable::changed, [&](double s) { signalsSeen.push_back("changed " + std::to_string(s)); });
    QObject::connect(&zoom, &Zoomable::canZoomInChanged, [&](bool v) { signalsSeen.push_back(v ? "in 1" : "in 0"); });
    QObject::connect(&zoom, &Zoomable::canZoomOutChanged, [&](bool v) { signalsSeen.push_back(v ? "out 1" : "out 0"); });

    // Scale 1 is the last default step: no zoom in, and nothing emitted.
    EXPECT_FALSE(zoom.canZoomIn());
    EXPECT_TRUE(zoom.canZoomOut());
    zoom.zoomIn();
    EXPECT_TRUE(signalsSeen.empty());

    // A scale between steps moves to the neighbouring step either way.
    struct Case {
        double start;
        bool in;
        double expected;
    };
    // 0.4 lies between the steps 0.33 and 0.5 and goes to either one. 0.33 is the smallest step,
    // so zooming out stays there. Scales outside the list come back to its near end: 0.1 goes in
    // to 0.33, and 2.0 goes out to 1.0.
    const Case cases[] = {{0.4, true, 0.5}, {0.4, false, 0.33}, {1.0, false, 0.75}, {0.33, false, 0.33},
                          {0.1, true, 0.33}, {2.0, false, 1.0}};
    for (const Case& c : cases) {
        // setScale keeps a scale that is no step: if 2.0 were cut to 1.0 here, the last case would
        // end at 0.75.
        zoom.setScale(c.start);
        c.in ? zoom.zoomIn() : zoom.zoomOut();
        EXPECT_DOUBLE_EQ(zoom.scale(), c.expected) << c.start << (c.in ? " in" : " out");
    }

    signalsSeen.clear();
    zoom.setScale(0.75);
    zoom.reset();
    // The scale was 1 before these two sets, so zooming out was possible all along, yet "out 1"
    // comes twice: the can-zoom signals repeat their state on each set and do not wait for a
    // change.
    const std::vector<std::string> expected = {"changed 0.750000", "in 1", "out 1",
                                               "changed 1.000000", "in 0", "out 1"};
    EXPECT_EQ(signalsSeen, expected);

    // Without steps there is no neighbour in either direction, so both answers must be false
    // although the scale is still 1.
    zoom.setSteps({});
    EXPECT_FALSE(zoom.canZoomIn());
    EXPECT_FALSE(zoom.canZoomOut());
}

TEST_F(ImageView, ZoomActionsStepAndZoomOutFollowsCanZoomOut)
{
    Zoomable zoom;
    zoom.setZoomSteps({0.5, 1.0, 2.0});
    QObject owner;
    QAction* in = zoom.createZoomInAction(&owner);
    QAction* out = zoom.createZoomOutAction(&owner);
    EXPECT_EQ(in->text(), "Zoom In");
    EXPECT_EQ(out->text(), "Zoom Out");
    // The new list leaves the scale at 1.0, the middle step, so one step out reaches 0.5, the
    // smallest, and disables the action.
    out->trigger();
    EXPECT_DOUBLE_EQ(zoom.scale(), 0.5);
    EXPECT_FALSE(out->isEnabled());
    in->trigger();
    in->trigger();
    EXPECT_DOUBLE_EQ(zoom.scale(), 2.0);
    // Leaving the smallest step enables the action again without anyone touching it.
    EXPECT_TRUE(out->isEnabled());
    // The zoom-in action has no enabled link.
    EXPECT_TRUE(in->isEnabled());
}

// Local and global positions are passed separately because the behaviour reports both kinds: the
// press position is local, the move position global.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint local, QPoint global)
{
    // Qt's buttons() is the state after the event, so a release has nothing held, while a move
    // during a drag still holds the button.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // A move is caused by no button, so button() is NoButton and the dragging button is found in
    // buttons() alone.
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The view inside a window: a window keeps its cursor attribute when unset.
struct PanView {
    PanView()
    {
        scene.setSceneRect(0, 0, 3000, 3000);
        view.setScene(&scene);
        view.resize(300, 300);
        host.resize(300, 300);
        host.show();
        // Set last, because a scroll bar clamps its value to its range, and the range follows from
        // the scene and viewport sizes. At 1000 of a 3000 pixel scene there is room to move both
        // ways.
        view.horizontalScrollBar()->setValue(1000);
        view.verticalScrollBar()->setValue(1000);
    }
    // The order of the members matters: the view is destroyed first and leaves its parent. If the
    // host went first, it would delete the view as its child, and the member would then be
    // destroyed a second time.
    QWidget host;
    QGraphicsScene scene;
    QGraphicsView view{&host};
};

TEST_F(ImageView, PanMovesTheScrollBarsSoTheContentFollowsTheMouse)
{
    PanView pan;
    auto* behaviour = new PanBehavior(&pan.view);
    behaviour->install();
    // Qt sends hover events to widgets with this attribute, so install() has to set it for the
    // hover cursor to work.
    EXPECT_TRUE(pan.view.viewport()->testAttribute(Qt::WA_Hover));
    QSignalSpy started(behaviour, &PanBehavior::panStarted);
    QSignalSpy moved(behaviour, &PanBehavior::panMoved);
    QSignalSpy finished(behaviour, &PanBehavior::panFinished);
    QWidget* viewport = pan.view.viewport();

    // The middle button pans; no hover cursor for it.
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(viewport, &enter);
    // WA_SetCursor tells whether the view has a cursor of its own; cursor() could not, as it
    // returns the parent's when none is set.
    EXPECT_FALSE(pan.view.testAttribute(Qt::WA_SetCursor));
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 60}, {500, 500});
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][0].toPointF(), QPointF(50, 60));
    EXPECT_EQ(pan.view.cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(viewport, QEvent::MouseMove, Qt::MiddleButton, {60, 65}, {510, 505});
    // The mouse went 10 right and 5 down, so the bars go back by as much: 1000 - 10 = 990 and 1000
    // - 5 = 995.
    EXPECT_EQ(pan.view.horizontalScrollBar()->value(), 990);
    EXPECT_EQ(pan.view.verticalScrollBar()->value(), 995);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][0].toPointF(), QPointF(510, 505));
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::MiddleButton, {60, 65}, {510, 505});
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(pan.view.testAttribute(Qt::WA_SetCursor));

    // Another button neither pans nor changes the cursor.
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::RightButton, {50, 60}, {500, 500});
    sendMouse(viewport, QEvent::MouseMove, Qt::RightButton, {80, 90}, {530, 530});
    EXPECT_FALSE(behaviour->isPanning());
    EXPECT_EQ(pan.view.horizontalScrollBar()->value(), 990);
    EXPECT_FALSE(pan.view.testAttribute(Qt::WA_SetCursor));
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::RightButton, {80, 90}, {530, 530});

    // In a right-to-left view the horizontal step keeps its sign.
    pan.view.setLayoutDirection(Qt::RightToLeft);
    // Read after the direction is changed, so that a shift caused by the new layout is not counted
    // as part of the pan.
    const int before = pan.view.horizontalScrollBar()->value();
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 60}, {500, 500});
    sendMouse(viewport, QEvent::MouseMove, Qt::MiddleButton, {60, 60}, {510, 500});
    // Ten pixels to the right add 10 here, whereas the left-to-right drag above subtracted them.
    EXPECT_EQ(pan.view.horizontalScrollBar()->value(), before + 10);
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::MiddleButton, {60, 60}, {510, 500});

    behaviour->uninstall();
    EXPECT_FALSE(viewport->testAttribute(Qt::WA_Hover));
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::MiddleButton, {50, 60}, {500, 500});
    // Two pans have started so far, the first drag and the right-to-left one; the press after
    // uninstall() adds none.
    EXPECT_EQ(started.size(), 2);
}

TEST_F(ImageView, LeftButtonPanShowsHandsOnHover)
{
    PanView pan;
    // Declared after the view, so it is destroyed while the view still exists.
    PanBehavior behaviour(&pan.view);
    behaviour.setButton(Qt::LeftButton);
    behaviour.install();
    QEvent enter(QEvent::HoverEnter);
    QApplication::sendEvent(pan.view.viewport(), &enter);
    EXPECT_EQ(pan.view.cursor().shape(), Qt::OpenHandCursor);
    QEvent leave(QEvent::HoverLeave);
    QApplication::sendEvent(pan.view.viewport(), &leave);
    EXPECT_FALSE(pan.view.testAttribute(Qt::WA_SetCursor));
}

// Qt counts the angle in eighths of a degree, and 120 is one notch of a common wheel; positive y
// zooms in. The pixel delta stays empty, so the angle is the sole input.
void wheel(QWidget* viewport, QPoint angle)
{
    QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Compares scale and rotation and ignores the translation. The tolerance lets transforms reached
// through different steps match despite rounding.
bool sameTransform(const QTransform& a, const QTransform& b)
{
    const double d[] = {a.m11() - b.m11(), a.m12() - b.m12(), a.m21() - b.m21(), a.m22() - b.m22()};
    for (double v : d)
        if (std::abs(v) > 1e-9)
            return false;
    return true;
}

QTransform scaledAndTurned(double scale, double degrees)
{
    QTransform t;
    t.scale(scale, scale);
    t.rotate(degrees);
    return t;
}

TEST_F(ImageView, DialogWheelZoomsThroughItsStepsAndTurnsInQuarters)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ViewImageDialog dialog(image);
    dialog.resize(400, 400);
    dialog.show();
    QWidget* viewport = dialog.view()->viewport();
    Zoomable* zoom = dialog.zoom();
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    EXPECT_EQ(dialog.view()->transformationAnchor(), QGraphicsView::NoAnchor);

    // Down three notches from 1: 0.75, 0.5, 0.33; up one from 1: 1.5.
    const double down[] = {0.75, 0.5, 0.33};
    for (double expected : down) {
        wheel(viewport, {0, -120});
        EXPECT_DOUBLE_EQ(zoom->scale(), expected);
        EXPECT_TRUE(sameTransform(dialog.view()->transform(), scaledAndTurned(expected, 0)));
    }
    zoom->setScale(1.0);
    // The dialog brings its own step list: with Zoomable's default steps a scale of 1 could not
    // grow.
    wheel(viewport, {0, 120});
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.5);
    // No larger step than 1.5, no smaller than 0.01.
    wheel(viewport, {0, 120});
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.5);
    zoom->setScale(0.01);
    wheel(viewport, {0, -120});
    EXPECT_DOUBLE_EQ(zoom->scale(), 0.01);
    // Checked again after the zooms, so a wheel step may not leave another anchor behind.
    EXPECT_EQ(dialog.view()->transformationAnchor(), QGraphicsView::NoAnchor);

    // A horizontal wheel is swallowed: no zoom, no scroll.
    zoom->setScale(1.5);
    ASSERT_GT(dialog.view()->horizontalScrollBar()->maximum(), 0);
    // Halfway, a scroll in either direction would show; at an end of the range it could be clamped
    // and go unnoticed.
    dialog.view()->horizontalScrollBar()->setValue(dialog.view()->horizontalScrollBar()->maximum() / 2);
    const int scroll = dialog.view()->horizontalScrollBar()->value();
    wheel(viewport, {-120, 0});
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.5);
    EXPECT_EQ(dialog.view()->horizontalScrollBar()->value(), scroll);

    // Four turns to the right give the unturned picture at the same scale;
    // the rotation stays across zooms.
    auto* right = dialog.findChild<QPushButton*>("RotateRightButton");
    auto* left = dialog.findChild<QPushButton*>("RotateLeftButton");
    ASSERT_TRUE(right && left);
    EXPECT_FALSE(right->icon().isNull());
    EXPECT_EQ(right->iconSize(), QSize(64, 64));
    right->click();
    EXPECT_TRUE(sameTransform(dialog.view()->transform(), scaledAndTurned(1.5, 90)));
    wheel(viewport, {0, -120});
    EXPECT_TRUE(sameTransform(dialog.view()->transform(), scaledAndTurned(1.0, 90)));
    right->click();
    right->click();
    // With the turn made before the zoom this is the fourth: 4 x 90 = 360, the same as no turn.
    right->click();
    EXPECT_TRUE(sameTransform(dialog.view()->transform(), scaledAndTurned(1.0, 0)));
    left->click();
    // A left turn from 0 is reported as 270, not -90; both give the same matrix, as the next check
    // shows.
    EXPECT_DOUBLE_EQ(dialog.rotation(), 270.0);
    EXPECT_TRUE(sameTransform(dialog.view()->transform(), scaledAndTurned(1.0, -90)));
}

TEST_F(ImageView, DialogPansWithTheLeftButton)
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ViewImageDialog dialog(image);
    dialog.resize(300, 300);
    dialog.show();
    QWidget* viewport = dialog.view()->viewport();
    QScrollBar* horizontal = dialog.view()->horizontalScrollBar();
    // The picture is far wider than the dialog, which gives the bar its range; without one the
    // drag could not move it.
    ASSERT_GT(horizontal->maximum(), 100);
    horizontal->setValue(500);
    sendMouse(viewport, QEvent::MouseButtonPress, Qt::LeftButton, {50, 50}, {500, 500});
    sendMouse(viewport, QEvent::MouseMove, Qt::LeftButton, {60, 50}, {510, 500});
    sendMouse(viewport, QEvent::MouseButtonRelease, Qt::LeftButton, {60, 50}, {510, 500});
    // The dialog pans with the left button, while a plain PanBehavior answered to the middle one:
    // 500 - 10 = 490.
    EXPECT_EQ(horizontal->value(), 490);
}

} // namespace
