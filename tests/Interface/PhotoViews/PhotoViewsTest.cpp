// The photo views as a person drives them, through synthetic mouse and wheel
// events on their viewports (offscreen): the fit, the 25 % zoom steps within
// their bounds, panning, the context menus, the texts over the picture, the
// scenes kept per camera, and the three behaviours on a plain view.
#include <cmath>
#include <functional>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPixmapCache>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/GenericCamerasGraphicsView.h"
#include "Interface/Common/GenericGraphicsView.h"
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "Interface/Common/GraphicsViewClickBehavior.h"
#include "Interface/Common/GraphicsViewPanBehavior.h"
#include "Interface/Common/GraphicsViewZoomBehavior.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"

using PhotoViewsTest::sendMouse;
using PhotoViewsTest::sendWheel;

// Shared start for the view tests: an empty pixmap cache and three photo cameras. Each test
// creates its own view, because zoom, scroll position and kept scenes are state of the view.
class PhotoViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        InterfaceTest::ensureApplication();
        // The cache outlives a single test, so it is emptied to keep the tests independent of
        // their order.
        QPixmapCache::clear();
        ASSERT_TRUE(temp.isValid());
        photos = PhotoViewsTest::loadScenePhotos("object_ring", 3, (temp.path() + "/").toStdString());
        ASSERT_EQ(photos.cameras.size(), 3);
    }
    QList<WorkspaceCameraPtr> cameras() const { return photos.cameras.toList(); }

    // Declared before the photos and therefore destroyed after them, so the cameras do not outlive
    // their folder.
    QTemporaryDir temp;
    PhotoViewsTest::ScenePhotos photos;
};

namespace {

// Runs the request and reports the texts of the popup menu it opened
// (closed at once); null when none opened.
struct OpenedMenu {
    // Meant for comparing identity only: the menu is closed by the time the caller sees this
    // pointer.
    QMenu* menu = nullptr;
    QStringList texts;
};
// Works whether or not the request blocks. If the menu runs an event loop of its own, the timer
// set beforehand fires inside that loop and closes the menu, which lets the request return. If the
// request returns at once, processEvents gives the timer its turn while the captured result still
// exists.
OpenedMenu menuOpenedBy(const std::function<void()>& request)
{
    OpenedMenu seen;
    QTimer::singleShot(0, [&seen] {
        // Stays null when no popup is open or when the popup is not a QMenu.
        seen.menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!seen.menu)
            return;
        // A separator would add an empty text, so the exact lists expected by the tests also rule
        // out separators.
        for (QAction* action : seen.menu->actions())
            seen.texts << action->text();
        seen.menu->close();
    });
    request();
    QApplication::processEvents();
    return seen;
}

void requestContextMenu(QWidget* viewport, const QPoint& position)
{
    // Sent to the viewport, as Qt does for a real right click; the scroll area passes it on to the
    // view.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
    QApplication::sendEvent(viewport, &event);
}

// An item that records the scene events it gets.
class RecordingItem : public QGraphicsRectItem {
public:
    using QGraphicsRectItem::QGraphicsRectItem;
    int contextMenus = 0;
    int presses = 0;
    int releases = 0;

protected:
    // Counts on arrival, before the base class dispatches the event. A count of zero therefore
    // means that the event did not reach the item at all, not that the item ignored it.
    bool sceneEvent(QEvent* event) override
    {
        if (event->type() == QEvent::GraphicsSceneContextMenu)
            ++contextMenus;
        if (event->type() == QEvent::GraphicsSceneMousePress)
            ++presses;
        if (event->type() == QEvent::GraphicsSceneMouseRelease)
            ++releases;
        return QGraphicsRectItem::sceneEvent(event);
    }
    // Accepting the press makes this item the mouse grabber. Without it the base class would
    // ignore the press and the release would not be delivered here.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
};

// The bounding box of the pixels that differ between two grabs.
QRect changedArea(const QImage& a, const QImage& b)
{
    // Starts as a null rectangle, which a union leaves out. Differing pixels at (3, 2) and (7, 5)
    // give a box at (3, 2) of 5 x 4 pixels; equal images give a null box of height 0. The loops
    // run over the size of the first image, so both grabs must have the same size.
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

TEST_F(PhotoViews, CamerasViewZoomsInQuarterStepsBetweenTheFitAndThirtyTimesIt)
{
    CamerasGraphicsView view(cameras());
    view.resize(400, 300);
    view.show();
    view.changeCamera(photos.cameras[0]);
    view.fitInView();
    const double fitted = view.currentScale();
    // A rough check that the photo was really fitted: 480 pixels of height in a view of 300 give
    // about 0.6. All later ratios are relative to this scale.
    ASSERT_GT(fitted, 0.5);
    ASSERT_LT(fitted, 0.7);

    // The fit is the lower bound, so zooming out from it changes nothing.
    view.zoomOut();
    EXPECT_DOUBLE_EQ(view.currentScale(), fitted);
    for (int i = 0; i < 15; ++i)
        view.zoomIn();
    // Fifteen steps give 1.25^15, about 28.4, still below the bound of 30. The sixteenth would
    // give about 35.5 and is cut to 30.
    EXPECT_NEAR(view.currentScale() / fitted, std::pow(1.25, 15), 1e-9);
    view.zoomIn();
    EXPECT_NEAR(view.currentScale() / fitted, 30.0, 1e-9);
    // The menu action obeys the same upper bound as the direct call.
    view.zoomInAction()->trigger();
    EXPECT_NEAR(view.currentScale() / fitted, 30.0, 1e-9);

    // A resize shows the whole photo again.
    view.resize(500, 300);
    QApplication::processEvents();
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    // One scene unit is taken off each side to absorb the rounding between viewport pixels and
    // scene coordinates.
    EXPECT_TRUE(shown.contains(QRectF(0, 0, 640, 480).adjusted(1, 1, -1, -1)));
    // Height limits the fit here: 296 / 480 is about 0.62, while the width would allow 496 / 640,
    // about 0.78. The zoom of 30 times from before is gone.
    EXPECT_NEAR(view.currentScale(), (300.0 - 4) / 480, 0.01);
}

TEST_F(PhotoViews, CamerasViewWheelZoomsAroundThePointerAndPansWithTheLeftButton)
{
    CamerasGraphicsView view;
    view.resize(400, 300);
    view.show();
    // Hover state and cursor position only mean something for a window that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.changeCamera(photos.cameras[1]);
    view.fitInView();
    const double fitted = view.currentScale();
    QWidget* viewport = view.viewport();

    // The pointer comes to rest over the picture (no button held), then the
    // wheel turns.
    const QPoint pointer(300, 80);
    QCursor::setPos(viewport->mapToGlobal(pointer));
    QTest::mouseMove(viewport, pointer);
    // QGraphicsView anchors a zoom under the mouse by the last move it saw and by whether it is
    // hovered, so a move must come before the wheel. The assertion below checks the second
    // condition.
    sendMouse(viewport, QEvent::MouseMove, pointer, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(view.underMouse());

    // The scene point under the pointer before zooming, mapped back afterwards to see how far it
    // drifted.
    const QPointF under = view.mapToScene(pointer);
    sendWheel(viewport, pointer, 0); // no delta zooms in
    sendWheel(viewport, pointer, 120);
    EXPECT_NEAR(view.currentScale() / fitted, 1.25 * 1.25, 1e-9);
    // Still under the pointer, up to the scroll bars' whole pixels per step.
    const QPointF after = view.mapFromScene(under);
    EXPECT_NEAR(after.x(), pointer.x(), 4.0);
    EXPECT_NEAR(after.y(), pointer.y(), 4.0);
    sendWheel(viewport, pointer, -120);
    // One notch back from 1.5625 leaves 1.25 times the fit.
    EXPECT_NEAR(view.currentScale() / fitted, 1.25, 1e-9);
    // The anchor is back at the centre after the wheel, so zooming by other means does not depend
    // on where the pointer rests.
    EXPECT_EQ(view.transformationAnchor(), QGraphicsView::AnchorViewCenter);

    // A drag to the left moves the picture with the pointer; the cursor
    // shows the pan.
    for (int i = 0; i < 4; ++i)
        view.zoomIn();
    // The picture is now about three times the fitted size (1.25^5), so both scroll bars have room
    // for the drag.
    const int h = view.horizontalScrollBar()->value(), v = view.verticalScrollBar()->value();
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(viewport, QEvent::MouseMove, QPoint(150, 130), Qt::NoButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(150, 130), Qt::LeftButton, Qt::NoButton);
    // The pointer went 50 pixels left and 20 up, and the bars rise by the same amounts: content
    // and pointer move together, one pixel for one.
    EXPECT_EQ(view.horizontalScrollBar()->value(), h + 50);
    EXPECT_EQ(view.verticalScrollBar()->value(), v + 20);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PhotoViews, CamerasViewLeftPressReachesAnItemFirstAndStillPans)
{
    CamerasGraphicsView view;
    view.resize(400, 300);
    view.show();
    view.changeCamera(photos.cameras[0]);
    view.fitInView();
    for (int i = 0; i < 3; ++i)
        view.zoomIn();
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    // Placed at the scene point in the middle of the viewport, so the press below is sure to hit
    // it. The scene takes ownership when it is added.
    auto* marker = new GraphicsCameraPointItem(photos.cameras[0], centre, "P", 8, Qt::yellow);
    view.currentScene()->addItem(marker);
    QSignalSpy pressed(marker, &GraphicsCameraPointItem::mousePressed);

    sendMouse(view.viewport(), QEvent::MouseButtonPress, view.mapFromScene(centre), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    // The closed hand shows that the pan began although the item had already handled the same
    // press.
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, view.mapFromScene(centre), Qt::LeftButton, Qt::NoButton);
}

TEST_F(PhotoViews, CamerasViewKeepsOneScenePerCamera)
{
    CamerasGraphicsView loaded(cameras());
    EXPECT_EQ(loaded.scenes().size(), 3);
    // Cameras given to the constructor get their scenes at once, but none is shown before
    // changeCamera.
    EXPECT_EQ(loaded.scene(), nullptr);

    CamerasGraphicsView view;
    QSignalSpy sceneLoaded(&view, &CamerasGraphicsView::sceneLoaded);
    QSignalSpy changed(&view, &CamerasGraphicsView::currentCameraChanged);
    view.changeCamera(photos.cameras[2]);
    view.changeCamera(photos.cameras[2]);
    EXPECT_EQ(sceneLoaded.count(), 1);
    // Choosing the current camera again builds no scene but still signals the change.
    // GenericCamerasGraphicsView behaves differently, as its own test below shows.
    EXPECT_EQ(changed.count(), 2);
    CameraGraphicsScene* third = view.currentScene();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->camera(), photos.cameras[2]);
    EXPECT_EQ(third->view(), &view);
    // Serves as a marker: if the scene were rebuilt on the way back, this item would not be in it.
    auto* item = third->addRect(10, 10, 5, 5);

    // Another camera and back: the scene and its items are kept.
    view.changeCamera(photos.cameras[0]);
    view.changeCamera(photos.cameras[2]);
    EXPECT_EQ(view.currentScene(), third);
    EXPECT_EQ(item->scene(), third);
    EXPECT_EQ(sceneLoaded.count(), 2);

    // A null camera empties the view and says so.
    view.changeCamera(WorkspaceCameraPtr());
    EXPECT_EQ(view.scene(), nullptr);
    // Two for the repeated camera 2, one for camera 0, one for the return and one for the null
    // camera.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_FALSE(changed.last().at(0).value<WorkspaceCameraPtr>());
    // Emptying the view discards nothing: the scenes of cameras 2 and 0 are kept.
    EXPECT_EQ(view.scenes().size(), 2);
}

TEST_F(PhotoViews, CamerasViewTextKeepsItsScreenSizeAtEveryZoom)
{
    CamerasGraphicsView view;
    view.resize(400, 300);
    view.show();
    view.changeCamera(photos.cameras[0]);
    view.fitInView();
    view.currentScene()->addItem(new GraphicsCameraPointItem(photos.cameras[0], QPointF(320, 240), "P1", 8, Qt::yellow));
    // Finds the text by comparing a grab without it to a grab with it. The photo and the marker
    // item are in both, so they cancel out and only the text area remains. The text is cleared
    // first because the second call still has the one from the first.
    auto textArea = [&view](const QString& screenshot) {
        view.setText(QString());
        const QImage without = view.viewport()->grab().toImage();
        view.setText("Camera 1 of 3");
        const QImage with = view.viewport()->grab().toImage();
        PhotoViewsTest::saveScreenshot(with, screenshot);
        return changedArea(without, with);
    };
    const QRect fitted = textArea("photo-view-fitted");
    // Sixteen steps reach the upper zoom bound, so the text is compared at the two extremes.
    for (int i = 0; i < 16; ++i)
        view.zoomIn();
    const QRect zoomed = textArea("photo-view-zoomed");
    // Without this check a view that draws no text would pass, since two empty areas have equal
    // sizes.
    ASSERT_GT(fitted.height(), 15) << "no text drawn";
    EXPECT_NEAR(zoomed.width(), fitted.width(), 3);
    EXPECT_NEAR(zoomed.height(), fitted.height(), 3);
    // At the top centre.
    EXPECT_LE(fitted.top(), 2);
    // 200 is the middle of a view 400 pixels wide.
    EXPECT_NEAR(fitted.center().x(), 200, 3);
}

TEST_F(PhotoViews, CamerasViewRightClickShowsItsMenuNeverAnItems)
{
    CamerasGraphicsView view;
    view.resize(400, 300);
    view.show();
    view.changeCamera(photos.cameras[0]);
    view.fitInView();
    // Covers the whole photo, so the right click cannot miss it and the zero count below is
    // meaningful.
    auto* item = new RecordingItem(0, 0, 640, 480);
    view.currentScene()->addItem(item);
    const OpenedMenu opened = menuOpenedBy([&] { requestContextMenu(view.viewport(), QPoint(200, 150)); });
    // The popup must be the very menu that the view hands out, not one with the same entries.
    EXPECT_EQ(opened.menu, view.contextMenu());
    EXPECT_EQ(opened.texts, QStringList({"Fit in view", "Zoom in (25%)", "Zoom out (25%)"}));
    EXPECT_EQ(item->contextMenus, 0);
}

TEST_F(PhotoViews, GenericViewZoomActionsFollowTheBounds)
{
    QGraphicsScene scene(0, 0, 640, 480);
    GenericGraphicsView view(&scene);
    view.resize(400, 300);
    view.show();
    // Lets the pending show and resize events run before the fitted scale is read as the
    // reference.
    QApplication::processEvents();
    const double fitted = view.currentScale();
    // At the fit there is nothing left to zoom out to, so the action is disabled and not merely
    // without effect.
    EXPECT_FALSE(view.zoomOutAction()->isEnabled());
    EXPECT_TRUE(view.zoomInAction()->isEnabled());
    for (int i = 0; i < 15; ++i)
        view.zoomInAction()->trigger();
    EXPECT_NEAR(view.currentScale() / fitted, std::pow(1.25, 15), 1e-9);
    EXPECT_TRUE(view.zoomInAction()->isEnabled());
    view.zoomInAction()->trigger();
    // The sixteenth step lands on the bound exactly, and zooming in is disabled in turn.
    EXPECT_DOUBLE_EQ(view.currentScale(), 30 * fitted);
    EXPECT_FALSE(view.zoomInAction()->isEnabled());
    EXPECT_TRUE(view.zoomOutAction()->isEnabled());
    view.fitInViewAction()->trigger();
    EXPECT_DOUBLE_EQ(view.currentScale(), fitted);
    EXPECT_FALSE(view.zoomOutAction()->isEnabled());
}

TEST_F(PhotoViews, WheelWithoutDeltaZoomsTheViewInAndTheBehaviourOut)
{
    QGraphicsScene scene(0, 0, 640, 480);
    GenericGraphicsView generic(&scene);
    generic.resize(400, 300);
    generic.show();
    QApplication::processEvents();
    const double fitted = generic.currentScale();
    sendWheel(generic.viewport(), QPoint(100, 100), 0);
    // One step in, although the delta is 0. The bare zoom behaviour answers the same event with a
    // step out, as the first case below shows.
    EXPECT_NEAR(generic.currentScale() / fitted, 1.25, 1e-9);

    // One wheel event on a fresh view: its delta, the allowed scale range and the scale that must
    // result.
    struct Case {
        int delta;
        double minimum, maximum;
        double expected;
    };
    // A step out gives 1 / 1.25 = 0.8. In the fourth case that lies below the minimum and is
    // raised to 0.9. In the last one a step in gives 1.25, and with a minimum of 5.0 above the
    // maximum of 2.0 the result is 2.0.
    const Case cases[] = {
        {0, 0.1, 10.0, 0.8},   // no delta zooms out
        {120, 0.1, 10.0, 1.25},
        {60, 0.1, 10.0, 0.8},  // less than one notch counts as backward
        {-120, 0.9, 10.0, 0.9},
        {120, 5.0, 2.0, 2.0},  // crossed bounds: the upper one wins
    };
    for (const Case& c : cases) {
        // A new view per case starts at scale 1, so the vertical scale can be compared directly
        // with the expected value.
        QGraphicsView plain(&scene);
        plain.resize(400, 300);
        GraphicsViewZoomBehavior zoom;
        zoom.setScaleRange(c.minimum, c.maximum);
        zoom.attachTo(&plain);
        sendWheel(plain.viewport(), QPoint(50, 50), c.delta);
        EXPECT_NEAR(plain.transform().m22(), c.expected, 1e-12) << c.delta << " " << c.minimum;
        EXPECT_EQ(plain.transformationAnchor(), QGraphicsView::AnchorViewCenter);
        zoom.detachFrom(&plain);
        sendWheel(plain.viewport(), QPoint(50, 50), 120);
        // A plain QGraphicsView scrolls on the wheel and does not scale, so an unchanged scale
        // shows that the behaviour no longer intervenes.
        EXPECT_NEAR(plain.transform().m22(), c.expected, 1e-12) << "detached";
    }
}

TEST_F(PhotoViews, MiddleButtonPanFollowsTheLayoutDirection)
{
    // The view is rebuilt for each direction, so the second run starts with a fresh scroll
    // position and cursor.
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGraphicsScene scene(0, 0, 640, 480);
        GenericGraphicsView view(&scene);
        view.setLayoutDirection(direction);
        view.resize(400, 300);
        view.show();
        QApplication::processEvents();
        // A fitted picture leaves nothing to scroll; four steps, about 2.4 times the fit, give the
        // bar its range.
        for (int i = 0; i < 4; ++i)
            view.zoomInAction()->trigger();
        QScrollBar* bar = view.horizontalScrollBar();
        const int start = bar->value();
        sendMouse(view.viewport(), QEvent::MouseButtonPress, QPoint(200, 150), Qt::MiddleButton, Qt::MiddleButton);
        EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
        sendMouse(view.viewport(), QEvent::MouseMove, QPoint(170, 150), Qt::NoButton, Qt::MiddleButton);
        sendMouse(view.viewport(), QEvent::MouseButtonRelease, QPoint(170, 150), Qt::MiddleButton, Qt::NoButton);
        // Moving 30 pixels to the left raises the value by 30 from left to right. From right to
        // left the horizontal bar counts in the opposite sense, so the same drag must lower it by
        // 30.
        EXPECT_EQ(bar->value(), start + (direction == Qt::LeftToRight ? 30 : -30)) << direction;
        // The cross is the cursor this view shows when it is not panning.
        EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    }
}

TEST_F(PhotoViews, GenericViewMenuOnlyOverNoItemWhileTheSceneAlwaysGetsTheEvent)
{
    QGraphicsScene scene(0, 0, 640, 480);
    // Covers the left half of the scene only: x = 100 below is on the item and x = 500 is beside
    // it.
    auto* item = new RecordingItem(0, 0, 320, 480);
    scene.addItem(item);
    GenericGraphicsView view(&scene);
    QAction extra("Extra");
    // Actions added to the widget show up in its context menu after the built-in ones.
    view.addAction(&extra);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();

    const QPoint overItem = view.mapFromScene(100, 240), overNothing = view.mapFromScene(500, 240);
    EXPECT_EQ(menuOpenedBy([&] { requestContextMenu(view.viewport(), overItem); }).menu, nullptr);
    // The item received the request even though the view opened no menu.
    EXPECT_EQ(item->contextMenus, 1);
    const OpenedMenu opened = menuOpenedBy([&] { requestContextMenu(view.viewport(), overNothing); });
    EXPECT_TRUE(opened.menu);
    EXPECT_EQ(opened.texts, QStringList({"Fit in view", "Zoom in (25%)", "Zoom out (25%)", "Extra"}));
    // Still 1, because the second request was made beside the item.
    EXPECT_EQ(item->contextMenus, 1);
}

TEST_F(PhotoViews, GenericViewTextsSitInTheirCornersOneByAlignment)
{
    QGraphicsScene scene(0, 0, 640, 480);
    // A plain white ground makes the dark boxes easy to tell from their surroundings by grey
    // value.
    scene.setBackgroundBrush(Qt::white);
    GenericGraphicsView view(&scene);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    const QImage empty = view.viewport()->grab().toImage();
    view.setText(Qt::AlignLeft | Qt::AlignTop, "first");
    // The same alignment replaces the earlier text, so three calls leave two texts.
    view.setText(Qt::AlignLeft | Qt::AlignTop, "GSD 2.1 cm/px");
    view.setText(Qt::AlignRight | Qt::AlignBottom, "42");
    EXPECT_EQ(view.texts().size(), 2);
    const QImage shown = view.viewport()->grab().toImage();
    PhotoViewsTest::saveScreenshot(shown, "generic-view-texts");
    // A dark box in each corner, 8 pixels in from the edges (margins 10,
    // grown by 2); the middle stays white.
    EXPECT_LT(qGray(shown.pixel(9, 9)), 140);
    // Pixel 6 lies outside the box that begins at 8, while pixel 9 above lies inside, so the two
    // checks enclose its edge.
    EXPECT_EQ(shown.pixel(6, 6), empty.pixel(6, 6));
    EXPECT_LT(qGray(shown.pixel(view.viewport()->width() - 9, view.viewport()->height() - 9)), 140);
    EXPECT_EQ(shown.pixel(200, 150), empty.pixel(200, 150));
    view.clearTexts();
    // Comparing the whole image shows that clearing leaves no trace of the boxes.
    EXPECT_EQ(view.viewport()->grab().toImage(), empty);
}

TEST_F(PhotoViews, GenericCamerasViewSignalsOnlyWhatChanged)
{
    GenericCamerasGraphicsView view;
    // One list for both signals records their order as well, which separate spies would not show.
    QStringList signalsSeen;
    QObject::connect(&view, &GenericCamerasGraphicsView::sceneLoaded,
                     [&](WorkspaceCameraPtr) { signalsSeen << "loaded"; });
    QObject::connect(&view, &GenericCamerasGraphicsView::currentCameraChanged,
                     [&](WorkspaceCameraPtr) { signalsSeen << "current"; });
    view.changeCamera(photos.cameras[0]);
    view.changeCamera(photos.cameras[0]);
    view.changeCamera(WorkspaceCameraPtr());
    // The repeated camera and the null camera emit nothing. The null camera also leaves the scene
    // in place, as the next check shows.
    EXPECT_EQ(signalsSeen, QStringList({"loaded", "current"}));
    ASSERT_TRUE(view.scene());
    EXPECT_EQ(view.scene()->sceneRect(), QRectF(0, 0, 640, 480));
    QGraphicsScene* first = view.scene();
    view.changeCamera(photos.cameras[1]);
    view.changeCamera(photos.cameras[0]);
    EXPECT_EQ(view.scene(), first);
    // Camera 1 is new and is loaded before it becomes current. Camera 0 still has its scene, so
    // returning to it emits only the change.
    EXPECT_EQ(signalsSeen, QStringList({"loaded", "current", "loaded", "current", "current"}));
}

TEST_F(PhotoViews, ClickBehaviourTakesTheButtonFromTheItems)
{
    QGraphicsScene scene(0, 0, 640, 480);
    auto* item = new RecordingItem(0, 0, 640, 480);
    scene.addItem(item);
    QGraphicsView view(&scene);
    view.resize(400, 300);
    view.show();
    GraphicsViewClickBehavior click;
    click.attachTo(&view);
    QSignalSpy clicked(&click, &GraphicsViewClickBehavior::clicked);
    QWidget* viewport = view.viewport();
    // Attaching switches hover events on for the viewport; detaching below switches them off
    // again.
    EXPECT_TRUE(viewport->testAttribute(Qt::WA_Hover));

    const QPoint at(120, 90);
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // In a double click Qt sends this event in place of the second press. The whole sequence must
    // count as two clicks.
    sendMouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).at(0).toPointF(), QPointF(at)); // viewport pixels
    // The behaviour takes the left button before the view can forward it to the scene, so the item
    // sees neither press nor release.
    EXPECT_EQ(item->presses, 0);
    EXPECT_EQ(item->releases, 0);

    // Other buttons pass; detached, the left one does too.
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(item->presses, 1);
    // Ends the item's mouse grab from the right button before the left one is tried again.
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    click.detachFrom(&view);
    EXPECT_FALSE(viewport->testAttribute(Qt::WA_Hover));
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicked.count(), 2);
    // One press from the right button and one from the left after detaching; the click count stays
    // at 2.
    EXPECT_EQ(item->presses, 2);
}

TEST_F(PhotoViews, PanBehaviourScrollsAndShowsHandsWhereThePointerIs)
{
    // Far larger than the view, so the scroll bars have a range without any zooming.
    QGraphicsScene scene(0, 0, 2000, 2000);
    QWidget window;
    // The view is smaller than its window, which leaves room beside it for a release outside. It
    // is declared after the window and so destroyed first, before the window would delete it as a
    // child.
    QGraphicsView view(&scene, &window);
    view.resize(400, 300);
    window.resize(600, 400);
    window.show();
    GraphicsViewPanBehavior pan;
    pan.attachTo(&view);
    QWidget* viewport = view.viewport();
    QScrollBar* bar = view.verticalScrollBar();
    const int start = bar->value();

    QEvent enter(QEvent::HoverEnter);
    // Sent by hand, so that the test does not depend on where the real pointer is.
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    sendMouse(viewport, QEvent::MouseMove, QPoint(100, 60), Qt::NoButton, Qt::LeftButton);
    // The pointer moved from y = 100 to y = 60, so the bar advances by 40.
    EXPECT_EQ(bar->value(), start + 40);
    // Released inside the view: the open hand.
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(100, 60), Qt::LeftButton, Qt::NoButton);
    // WA_SetCursor tells whether the widget has a cursor of its own; cursor() alone would also
    // return an inherited one.
    EXPECT_TRUE(view.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    // With no button held this move of another 50 pixels must not scroll, which shows that the
    // release ended the pan.
    sendMouse(viewport, QEvent::MouseMove, QPoint(100, 10), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(bar->value(), start + 40); // not panning

    // Released outside the view: no cursor of its own.
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // x = 500 is beyond the view's width of 400.
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(500, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));
    QEvent leave(QEvent::HoverLeave);
    sendMouse(viewport, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // Leaving removes the view's own cursor even though the button is still down.
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));
}
