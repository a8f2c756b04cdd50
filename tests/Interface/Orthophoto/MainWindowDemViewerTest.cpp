// The elevation-model viewer as a user reaches it (Utilities > DEM Viewer
// Utility) on GeoTIFF models written by our writer: the ramp over the
// valid altitudes, holes black, the georeference of the tags and of a
// world file, the altitude under the mouse, the export with its legend,
// bad files reported with the viewer keeping what it showed, and drops. Its
// colour bar's two handles on their own.
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsPathItem>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "Interface/Orthophoto/DEMViewerDialog.h"
#include "Interface/Orthophoto/DEMViewerGraphicsView.h"
#include "Interface/Orthophoto/RangeSliderGraphicsItem.h"
#include "Interface/Orthophoto/RangeSliderHandleGraphicsItem.h"
#include "Interface/PhotoViews/GraphicsImageItem.h"
#include "Interface/PhotoViews/GraphicsPolylineItem.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

using Lines = std::vector<std::string>;
// Models and full-size orthophotos in these tests share this size, so the expected columns,
// altitudes and picture sizes below all follow from it.
constexpr int kWidth = 160, kHeight = 100;

// Altitude 10 + x / 2, a NaN hole over columns 20-39 and rows 30-49.
std::vector<float> ramp()
{
    // Samples are stored row by row, index x + width * y. The last column holds 10 + 0.5 * 159 =
    // 89.5, the highest altitude the tests expect.
    std::vector<float> heights(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            heights[x + kWidth * y] = (x >= 20 && x < 40 && y >= 30 && y < 50)
                                          ? std::numeric_limits<float>::quiet_NaN()
                                          : 10.0f + 0.5f * x;
    return heights;
}

// Writes a one-band model of the shared size; heights must hold kWidth * kHeight samples, since
// only the pointer and the dimensions are passed on. Returns the writer's own success flag, which
// callers assert before opening the file.
bool writeDem(const QString& path, const std::vector<float>& heights, bool georeferenced)
{
    // Left empty, the file gets no georeference from here, which lets a test see the viewer take
    // one from a world file instead.
    std::optional<GeoTiffWriter::Affine> affine;
    // The terms apply to pixel centres: column 0, row 0 lies at (1000, 2000), each column adds 0.5
    // to the easting and each row takes 0.5 off the northing.
    if (georeferenced)
        affine = GeoTiffWriter::Affine::fromPixelCentres(0.5, 0, 1000, 0, -0.5, 2000);
    return GeoTiffWriter(path.toStdString(), 0, 0)
        .writeDem({heights.data(), kWidth, kHeight, 1}, affine, WktParser());
}

// Finds an action among all descendants of the dialog by its exact text, so the mnemonic "&"
// belongs in the argument ("&Open", not "Open"). The first match wins.
QAction* action(QWidget& dialog, const QString& text)
{
    for (QAction* a : dialog.findChildren<QAction*>())
        if (a->text() == text)
            return a;
    // ADD_FAILURE rather than an ASSERT macro, because a fatal assertion can't be used in a
    // function that returns a value.
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

// Sends a move with no button held straight to the viewport, the widget that receives a graphics
// view's mouse events. It is handled before this returns, so the labels can be read at once.
// mapFromScene rounds to whole viewport pixels, so the viewer sees a point slightly off
// scenePoint.
void moveMouse(DEMViewerDialog& dialog, QPointF scenePoint)
{
    QWidget* viewport = dialog.view()->viewport();
    QMouseEvent move(QEvent::MouseMove, dialog.view()->mapFromScene(scenePoint), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

} // namespace

class DemViewer_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    // The main window must be up before a test picks anything from its menus, so it is shown
    // during construction.
    DemViewer_() { showWindow(); }

    // Runs the body in the viewer opened from the Utilities menu.
    void inViewer(const std::function<void(DEMViewerDialog&)>& body)
    {
        // Tells a body that ran from a menu entry that opened no dialog or one of another type;
        // without it such a test would pass with nothing checked. An ASSERT failing in the body
        // leaves only the body, so this still becomes true.
        bool ran = false;
        // The handler has to be in place before the menu entry is chosen, as it runs during that
        // call. It captures ran and body by reference.
        dialogs.onExec = [&](QDialog& shown) {
            auto* dialog = qobject_cast<DEMViewerDialog*>(&shown);
            EXPECT_TRUE(dialog);
            if (!dialog)
                return false;
            dialog->resize(900, 600);
            dialog->show();
            // Under X11 a window appears asynchronously, and grabs or coordinate mapping need it
            // exposed first. Other platforms skip the wait.
            if (QGuiApplication::platformName() == "xcb")
                EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->windowHandle()));
            // Taking the lines also empties the record, so the body's own checks start from
            // nothing and don't see this entry.
            EXPECT_EQ(prompts.take(), Lines{"dialog DEMViewerDialog"}) << "run modally";
            body(*dialog);
            ran = true;
            return false;
        };
        chooseFromMenu("UtilsMenu", "UtilsMenu/DemViewer");
        EXPECT_TRUE(ran);
        // Cleared because the handler refers to locals of this call, which end here.
        dialogs.onExec = nullptr;
    }
};

TEST_F(DemViewer_, ShowsTheModelOnItsRampAndExportsItWithALegend)
{
    const QString dem = path("site_dem.tiff");
    ASSERT_TRUE(writeDem(dem, ramp(), true));
    inViewer([&](DEMViewerDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "DEM Viewer");
        EXPECT_FALSE(action(dialog, "Color Image")->isEnabled()) << "nothing loaded yet";
        EXPECT_FALSE(dialog.colorBar()->isVisible());
        moveMouse(dialog, QPointF(10, 10));
        // With no model loaded the label reads 0, the same text as for a point outside the picture
        // further down.
        EXPECT_EQ(dialog.altitudeLabel()->text(), "0");

        // The answer to the file dialog is queued before the trigger, since the dialog asks for it
        // while the action runs.
        prompts.files.push_back({dem});
        action(dialog, "&Open")->trigger();
        ASSERT_TRUE(dialog.isDemLoaded());
        // The range spans the valid samples only, 10 at column 0 to 89.5 at column 159; the NaN
        // hole has no part in it. The colour bar starts with the whole range selected.
        EXPECT_FLOAT_EQ(dialog.lowestAltitude(), 10.0f);
        EXPECT_FLOAT_EQ(dialog.highestAltitude(), 89.5f);
        EXPECT_DOUBLE_EQ(dialog.colorBar()->minimumValue(), 10.0);
        EXPECT_DOUBLE_EQ(dialog.colorBar()->maximumValue(), 89.5);
        for (const char* entry : {"Load &world file", "Load &orthophoto", "Clear orthophoto", "Color Image"})
            EXPECT_TRUE(action(dialog, entry)->isEnabled()) << entry;
        // The model's own level curves at round heights, every 10 here:
        // straight columns at x = 2 (altitude - 10) through the pixel
        // centres, shown on the screen.
        EXPECT_TRUE(action(dialog, "Show level curves")->isEnabled());
        EXPECT_TRUE(action(dialog, "Show level curves")->isChecked());
        std::set<int> levels;
        for (QGraphicsPathItem* item : dialog.levelCurveItems()) {
            // The level is read back from the tooltip by cutting off its prefix, so the wording of
            // the tooltip matters here.
            const double level = item->toolTip().mid(QString("Altitude: ").size()).toDouble();
            // A set, because one level may come in several pieces: the level 20 runs down column
            // 20, which the hole interrupts.
            levels.insert(static_cast<int>(std::lround(level)));
            const QRectF bounds = item->path().boundingRect();
            // For level 60 this gives 2 * 50 + 0.5 = 100.5, the centre of column 100.
            EXPECT_NEAR(bounds.left(), 2 * (level - 10) + 0.5, 1e-3) << level;
            EXPECT_LT(bounds.width(), 1e-3) << level;
            EXPECT_TRUE(item->isVisible());
        }
        // No 90, since the model ends at 89.5; 10 is included although it is the minimum itself.
        EXPECT_EQ(levels, (std::set<int>{10, 20, 30, 40, 50, 60, 70, 80}));
        const VeskTest::Picture drawn = VeskTest::grabWindow(dialog);
        ASSERT_TRUE(drawn.usable());
        // A point on the curve for 60, clear of the hole. It goes from scene to viewport to dialog
        // coordinates because the grab covers the whole dialog.
        const QPoint onCurve =
            dialog.view()->viewport()->mapTo(&dialog, dialog.view()->mapFromScene(QPointF(100.5, 70)));
        // The box is 7 pixels wide and 41 high around the curve. An upright line crosses all 41
        // rows, so asking for more than 20 near-white pixels leaves room for blending with the
        // colours beside it.
        EXPECT_GT(VeskTest::countNear(drawn, QRect(onCurve - QPoint(3, 20), QSize(7, 41)), QColor(255, 255, 255), 40),
                  20)
            << "the level curve at 60 on the screen";
        // The tags' centre of the top-left pixel at image point (0.5, 0.5).
        EXPECT_TRUE(dialog.isGeoreferenced());
        const QPointF centre = dialog.pixelToWorld().map(QPointF(0.5, 0.5));
        EXPECT_NEAR(centre.x(), 1000.0, 1e-9);
        EXPECT_NEAR(centre.y(), 2000.0, 1e-9);

        const QImage picture = dialog.pictureItem()->image();
        ASSERT_EQ(picture.size(), QSize(kWidth, kHeight));
        // The ends of the ramp: pixel (0, 0) has the lowest altitude and is pure blue, the last
        // column has the highest and is pure red.
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(picture.pixel(kWidth - 1, 5), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(30, 40), qRgb(0, 0, 0)) << "the hole";

        // The altitude under the mouse; the hole reads as stored (NaN read as 0).
        moveMouse(dialog, QPointF(100.2, 60.3));
        // Column 100 holds 10 + 0.5 * 100 = 60.
        EXPECT_EQ(dialog.altitudeLabel()->text(), "60");
        // Beside it the easting and northing of the point.
        const QPointF under = dialog.pixelToWorld().map(dialog.view()->mapToScene(dialog.view()->mapFromScene(QPointF(100.2, 60.3))));
        EXPECT_EQ(dialog.positionLabel()->text(), QString("E %1  N %2")
                                                      .arg(QString::number(under.x(), 'f', 3))
                                                      .arg(QString::number(under.y(), 'f', 3)));
        // Just past the right edge, where there is no sample to read.
        moveMouse(dialog, QPointF(kWidth + 0.6, 10));
        EXPECT_EQ(dialog.altitudeLabel()->text(), "0");

        // Curves set from outside replace the ones the viewer derived, so one item remains. Its
        // altitude is the given 42.5, not one read off the ramp beneath it.
        QVector<ProjectedDrawingElement> curves(1);
        curves[0].polyline = {{5, 5}, {150, 90}};
        curves[0].altitude = 42.5;
        dialog.setLevelCurves(curves);
        EXPECT_TRUE(action(dialog, "Show level curves")->isChecked());
        ASSERT_EQ(dialog.levelCurveItems().size(), 1);
        EXPECT_EQ(dialog.levelCurveItems()[0]->toolTip(), "Altitude: 42.5");
        // Unchecking hides the items but keeps them in the list, and the export below still draws
        // them.
        action(dialog, "Show level curves")->setChecked(false);
        EXPECT_FALSE(dialog.levelCurveItems()[0]->isVisible());

        const VeskTest::Picture shot = VeskTest::grabWindow(dialog);
        ASSERT_TRUE(shot.usable());
        shot.save("dem-viewer");
        // Blue and red of the ramp on the screen, and the bar's handles.
        EXPECT_GT(VeskTest::countNear(shot, shot.image().rect(), QColor(0, 0, 255), 30), 100);
        EXPECT_GT(VeskTest::countNear(shot, shot.image().rect(), QColor(255, 0, 0), 30), 100);

        // The export draws the legend and the level curves, shown or not.
        const QString out = path("colours.png");
        prompts.files.push_back({out});
        action(dialog, "Color Image")->trigger();
        const QImage saved(out);
        // The exported image has the model's size, whatever the size of the dialog or its view.
        ASSERT_EQ(saved.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(saved.pixel(16, 50), qRgb(255, 255, 255)) << "the legend bar's left edge";
        // The curve from (5, 5) to (150, 90) has its midpoint at (77.5, 47.5), the centre of pixel
        // (77, 47), so the line surely covers it.
        EXPECT_EQ(saved.pixel(77, 47), qRgb(255, 255, 255)) << "the level curve";
        // The complete record since the dialog opened: one open and one save prompt in that order,
        // and no warning from any step between.
        EXPECT_EQ(prompts.take(), (Lines{"file Select a DEM file", "savefile Save color image as"}));

    });
}

TEST_F(DemViewer_, KeepsWhatItShowsOnBadFilesAndReadsWorldFilesStrictly)
{
    const QString dem = path("plain.dem.tiff");
    ASSERT_TRUE(writeDem(dem, ramp(), false));
    // The world file named after the part before the first dot, C and F the
    // centre of the top-left pixel.
    {
        // The scope closes the file, so its contents are on disk before the viewer looks for them.
        // The model is "plain.dem.tiff", hence "plain" and not "plain.dem".
        QFile world(path("plain.tiffw"));
        ASSERT_TRUE(world.open(QIODevice::WriteOnly));
        // World files list the terms as A, D, B, E, C, F, one a line: a step of 2 across, -2 down,
        // and the first pixel's centre at (500, 800).
        world.write("2.0\n0.0\n0.0\n-2.0\n500.0\n800.0\n");
    }
    const QString flat = path("flat.tif");
    // Lowest and highest altitude are both 7, which leaves no range to spread a colour ramp over.
    ASSERT_TRUE(writeDem(flat, std::vector<float>(kWidth * kHeight, 7.0f), false));
    const QString text = path("notes.tif");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a TIFF\n");
    }
    const QString badWorld = path("bad.tfw");
    {
        QFile file(badWorld);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The fourth line is term E, the one the expected warning names; the other five are valid
        // numbers.
        file.write("2\n0\n0\nx\n1\n1\n");
    }
    const QString smallOrtho = path("small.tif");
    const QString ortho = path("ortho.tif");
    {
        // One buffer serves both orthophotos. The narrower one, 80 by 100, uses only half of it,
        // and as all samples are equal their layout doesn't matter.
        std::vector<float> grey(3 * kWidth * kHeight, 64.0f);
        ASSERT_TRUE(GeoTiffWriter(smallOrtho.toStdString(), 0, 0)
                        .writeOrthophoto({grey.data(), kWidth / 2, kHeight, 3}, std::nullopt, WktParser()));
        ASSERT_TRUE(GeoTiffWriter(ortho.toStdString(), 0, 0)
                        .writeOrthophoto({grey.data(), kWidth, kHeight, 3}, std::nullopt, WktParser()));
    }

    inViewer([&](DEMViewerDialog& dialog) {
        // Opened by path without a file dialog, so no "file" line enters the record. The
        // georeference checked next can only come from the world file, as the model was written
        // without one.
        dialog.openFile(dem);
        ASSERT_TRUE(dialog.isDemLoaded());
        EXPECT_TRUE(dialog.isGeoreferenced());
        const QPointF centre = dialog.pixelToWorld().map(QPointF(0.5, 0.5));
        EXPECT_NEAR(centre.x(), 500.0, 1e-9);
        EXPECT_NEAR(centre.y(), 800.0, 1e-9);
        // Picture and transform are kept here to compare with after each refused file.
        const QImage shown = dialog.pictureItem()->image();
        const QTransform georeference = dialog.pixelToWorld();

        dialog.openFile(flat);
        EXPECT_EQ(prompts.take(), Lines{"warning The DEM file " + flat.toStdString() +
                                        " is not shown: every sample has the same altitude (7)."});
        ASSERT_TRUE(dialog.isDemLoaded()) << "a flat model keeps what was shown";
        dialog.openFile(text);
        const Lines refused = prompts.take();
        ASSERT_EQ(refused.size(), 1u);
        // rfind from position 0 compared with 0 tests for a prefix; the reason after the colon is
        // left open.
        EXPECT_EQ(refused[0].rfind("warning The DEM file " + text.toStdString() + " could not be read: ", 0), 0u)
            << refused[0];
        dialog.loadWorldFile(badWorld);
        EXPECT_EQ(prompts.take(), Lines{"warning The world file " + badWorld.toStdString() +
                                        " was not used (term E is not a number)."});
        // A world file with one bad term is refused as a whole: none of its valid terms reaches
        // the transform.
        EXPECT_EQ(dialog.pixelToWorld(), georeference);
        EXPECT_FLOAT_EQ(dialog.highestAltitude(), 89.5f);
        EXPECT_EQ(dialog.pictureItem()->image(), shown);

        dialog.loadOrthophoto(smallOrtho);
        // Looks at the record without emptying it, hence the take() after it. An orthophoto of
        // another size than the model is refused with one message.
        ASSERT_EQ(prompts.lines.size(), 1u);
        EXPECT_FALSE(dialog.hasOrthophoto());
        prompts.take();
        dialog.loadOrthophoto(ortho);
        EXPECT_TRUE(dialog.hasOrthophoto());
        // Grey 64 at gamma 0.7: value (64 / 255)^(1 / 0.7) of 255.
        EXPECT_NEAR(QColor(dialog.pictureItem()->image().pixel(0, 0)).value(), 35, 2);
        dialog.clearOrthophoto();
        // Loading an orthophoto must leave the plain ramp recoverable: clearing it brings back the
        // same picture, pixel for pixel.
        EXPECT_EQ(dialog.pictureItem()->image(), shown);

        dialog.exportColorImage(path("no-such-folder/out.png"));
        EXPECT_EQ(prompts.take(), Lines{"warning The color image could not be saved to " +
                                        path("no-such-folder/out.png").toStdString() +
                                        ": No such file or directory"});
    });
}

TEST_F(DemViewer_, TakesTheFirstDroppedModelWithALowerCaseSuffix)
{
    const QString first = path("first.tif"), second = path("second.tif");
    ASSERT_TRUE(writeDem(first, ramp(), false));
    // Raised by 100, so the lowest altitude tells the two models apart: 10 for the first, 110 for
    // the second. The hole stays NaN.
    std::vector<float> higher = ramp();
    for (float& h : higher)
        h += 100.0f;
    ASSERT_TRUE(writeDem(second, higher, false));
    // A readable model under an upper-case suffix, so refusing it is down to its name and not its
    // content.
    QFile::copy(second, path("CAPS.TIF"));

    inViewer([&](DEMViewerDialog& dialog) {
        QWidget* viewport = dialog.view()->viewport();
        // Sends one drag or drop event carrying the files as local URLs and returns whether it was
        // accepted. Delivery is synchronous, so the MIME data on the stack outlives its use.
        const auto drop = [&](const QStringList& files, QEvent::Type type) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& f : files)
                urls << QUrl::fromLocalFile(f);
            data.setUrls(urls);
            if (type == QEvent::Drop) {
                QDropEvent event(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &event);
                return event.isAccepted();
            }
            QDragEnterEvent event(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Starts as refused, so a true result comes from the handling of the event.
            event.setAccepted(false);
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        };
        EXPECT_FALSE(drop({path("CAPS.TIF")}, QEvent::DragEnter));
        // One suitable file among the dropped ones is enough for the drag to be accepted.
        EXPECT_TRUE(drop({path("CAPS.TIF"), second}, QEvent::DragEnter));
        drop({path("CAPS.TIF"), second, first}, QEvent::Drop);
        ASSERT_TRUE(dialog.isDemLoaded());
        // 110 and not 10: of the two lower-case names, the one earlier in the list was opened.
        EXPECT_FLOAT_EQ(dialog.lowestAltitude(), 110.0f);
    });
}

TEST(RangeSlider, KeepsTheSelectionInsideTheRangeAndSignalsChanges)
{
    // These tests have no window fixture to bring up the application that Qt's graphics classes
    // need.
    InterfaceTest::ensureApplication();
    RangeSliderGraphicsItem slider(0, 0, 25, 400);
    // The spies are connected before the first setRange, so a signal sent by it would be counted.
    QSignalSpy lower(&slider, &RangeSliderGraphicsItem::minimumValueChanged);
    QSignalSpy upper(&slider, &RangeSliderGraphicsItem::maximumValueChanged);
    slider.setRange(0, 100);
    EXPECT_EQ(lower.count() + upper.count(), 0) << "a new range signals nothing";
    EXPECT_EQ(slider.lowerHandle()->text(), "0.0000");
    EXPECT_EQ(slider.upperHandle()->text(), "100.0000");
    // Scene y grows downwards, so on a bar 400 high the minimum sits at the bottom, 400, and the
    // maximum at the top, 0.
    EXPECT_DOUBLE_EQ(slider.lowerHandle()->pos().y(), 400.0);
    EXPECT_DOUBLE_EQ(slider.upperHandle()->pos().y(), 0.0);

    slider.setMinimumValue(-5);
    EXPECT_EQ(lower.count(), 0) << "below the range is the minimum, unchanged";
    // 150 is clamped to the upper value, 100. The lower value gives way and the upper one is not
    // pushed along, so only the lower signal fires.
    slider.setMinimumValue(150);
    EXPECT_DOUBLE_EQ(slider.minimumValue(), 100.0);
    EXPECT_DOUBLE_EQ(slider.maximumValue(), 100.0);
    EXPECT_EQ(lower.count(), 1);
    EXPECT_EQ(upper.count(), 0);
    slider.setMinimumValue(100);
    EXPECT_EQ(lower.count(), 1) << "the same value twice";

    // A maximum below the minimum collapses the range onto the minimum, 5, and each position on
    // the bar then stands for that value.
    slider.setRange(5, 2);
    EXPECT_DOUBLE_EQ(slider.minimum(), 5.0);
    EXPECT_DOUBLE_EQ(slider.maximum(), 5.0);
    EXPECT_DOUBLE_EQ(slider.valueOf(123), 5.0) << "a range of one value";
}

TEST(RangeSlider, ADraggedHandleStopsAtTheOtherOneAndSignalsOnRelease)
{
    InterfaceTest::ensureApplication();
    QGraphicsScene scene;
    // On the heap because the scene takes ownership in addItem and deletes the slider with itself.
    auto* slider = new RangeSliderGraphicsItem(0, 0, 25, 400);
    scene.addItem(slider);
    slider->setRange(0, 100);
    slider->setMaximumValue(60);
    slider->setRange(0, 100);
    slider->setMaximumValue(60);
    QSignalSpy lower(slider, &RangeSliderGraphicsItem::minimumValueChanged);

    // Sends the event to the scene, which finds the handle under the position as for a real mouse.
    // A release reports no button as still held.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setButton(Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(&scene, &event);
    };
    // The handles' bounds follow only a new range or a release: release once
    // at the same place first.
    const QPointF grip = slider->lowerHandle()->scenePos() + QPointF(10, 0);
    send(QEvent::GraphicsSceneMousePress, grip);
    send(QEvent::GraphicsSceneMouseRelease, grip);
    send(QEvent::GraphicsSceneMousePress, grip);
    // A height of 300 on the 400 high bar is (400 - 300) / 400 of the range, so 25.
    send(QEvent::GraphicsSceneMouseMove, QPointF(grip.x(), 300));
    EXPECT_EQ(slider->lowerHandle()->text(), "25.0000") << "the label follows the drag";
    EXPECT_EQ(lower.count(), 0) << "no value before the release";
    // Far above the bar's top. The upper handle at 60 sits at y = 160, and the dragged one may go
    // no higher.
    send(QEvent::GraphicsSceneMouseMove, QPointF(grip.x(), -50));
    send(QEvent::GraphicsSceneMouseRelease, QPointF(grip.x(), -50));
    // Compared with a tolerance because the value is worked back from the handle's position.
    EXPECT_NEAR(slider->minimumValue(), 60.0, 1e-9) << "stopped at the upper handle";
    // One signal for everything sent so far: the first press and release moved nothing and must
    // not count.
    EXPECT_EQ(lower.count(), 1);
    EXPECT_DOUBLE_EQ(slider->maximumValue(), 60.0);
}
