// The camera map as a person sees it, on a real X server: the loaded map
// with a marker per camera near the bulk of the project and names that stay
// text in its popups; the plain preview when the page cannot be had; the
// loading text while there is nothing to show.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#ifdef VESK_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

#include <gtest/gtest.h>

#include "Interface/Common/GPSPreviewWidget.h"
#include "Interface/Common/MapWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"

namespace {

const QString kHostileName = QStringLiteral("it's \"C\" </script><script>document.title='owned'</script>");

QVector<CameraGpsEntry> fourCameras()
{
    // Three near each other in a row, one 5 degrees north (left off the map).
    QImage green(60, 40, QImage::Format_RGB32);
    green.fill(QColor(40, 200, 40));
    return {{45.0, 15.0, "A", green},
            {45.0, 15.004, kHostileName, QImage()},
            {45.0, 15.008, "C", QImage()},
            {50.0, 15.004, "far", QImage()}};
}

class GpsMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        map.resize(640, 480);
        map.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(map.windowHandle()));
    }

    // The map widget's place on the screen.
    QImage grab() { return map.screen()->grabWindow(map.winId()).toImage(); }

    // Runs the script in the page and waits for its answer.
    QVariant evaluate(const QString& script)
    {
#ifndef VESK_HAVE_WEBENGINE
        ADD_FAILURE() << "built without Qt WebEngine";
        return QVariant(script);
#else
        QVariant answer;
        bool answered = false;
        qobject_cast<QWebEngineView*>(map.webView())->page()->runJavaScript(script, [&](const QVariant& v) {
            answer = v;
            answered = true;
        });
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return answered; })) << script.toStdString();
        return answer;
#endif
    }

    bool waitForPage(QSignalSpy& shown) { return VeskTest::processEventsUntil([&] { return shown.count() > 0; }); }

    struct Application {
        Application() { InterfaceTest::ensureApplication(); }
    } application;
    MapWidget map;
};

// What the screen shows while it settles; a picture not drawn yet (uniform)
// counts nothing.
int redPixels(const QImage& image)
{
    return VeskTest::isUniform(image) ? 0 : VeskTest::countPure(VeskTest::Picture::madeByTheAction(image), qRed);
}
int previewDotPixels(const QImage& image)
{
    return VeskTest::isUniform(image) ? 0
                                      : VeskTest::countNear(VeskTest::Picture::madeByTheAction(image), image.rect(),
                                                            QColor(30, 90, 200), 30);
}

} // namespace

TEST_F(GpsMap, ShowsAMarkerPerNearbyCameraAndNamesStayTextInThePopup)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the map needs a real X server";
#ifdef VESK_HAVE_WEBENGINE
    ASSERT_NE(map.webView(), nullptr) << "the web views module was not loaded";
#else
    GTEST_SKIP() << "built without Qt WebEngine";
#endif
    const QImage loading = grab();
    QSignalSpy shown(&map, &MapWidget::pageShown);
    map.setCameras(fourCameras());
    ASSERT_TRUE(waitForPage(shown));
    ASSERT_EQ(shown.takeFirst().at(0).toBool(), true) << "the map did not load";
    EXPECT_TRUE(map.webView()->isVisible());
    EXPECT_FALSE(map.gpsPreview()->isVisible());
    EXPECT_FALSE(map.loadingWidget()->isVisible());
    EXPECT_EQ(map.gpsPreview()->cameraCount(), 4);

    EXPECT_EQ(evaluate("markers.markers.length").toInt(), 3);
    // The popup of the hostile name shows it as text and runs nothing.
    const QString text = evaluate("markers.markers[1].events.triggerEvent('mousedown', {});"
                                   "var c = document.getElementById('potato_contentDiv');"
                                   "c ? c.textContent + '|' + c.getElementsByTagName('script').length : 'none'")
                              .toString();
    EXPECT_EQ(text, kHostileName + "|0");
    EXPECT_EQ(evaluate("document.getElementsByTagName('title')[0].textContent").toString(), "layer OSM ");

    // Three red pins on the screen (the tiles need the network: the test
    // counts only what the page draws itself).
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return redPixels(grab()) >= 250; }))
        << "no markers on the screen: " << redPixels(grab()) << " red pixels";
    const VeskTest::Picture shot = VeskTest::Picture::changedFrom(grab(), loading);
    ASSERT_TRUE(shot.usable());
    shot.save("gps-map");

    // A's popup shows its thumbnail at its size.
    const auto greenPixels = [this] {
        const QImage now = grab();
        return VeskTest::isUniform(now) ? 0
                                        : VeskTest::countNear(VeskTest::Picture::madeByTheAction(now), now.rect(),
                                                              QColor(40, 200, 40), 30);
    };
    EXPECT_LT(greenPixels(), 100);
    evaluate("map.removePopup(map.popups[0]); markers.markers[0].events.triggerEvent('mousedown', {}); 0");
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return greenPixels() >= 60 * 40 * 9 / 10; }))
        << greenPixels() << " thumbnail pixels";
    const VeskTest::Picture popup = VeskTest::Picture::changedFrom(grab(), shot.image());
    ASSERT_TRUE(popup.usable());
    popup.save("gps-map-popup");
}

TEST_F(GpsMap, APageThatCannotBeHadShowsThePreview)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the screen is checked on a real X server";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("broken.js");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("throw new Error('not the map library');\n");
    file.close();
    struct Case {
        const char* what;
        QString script;
    };
    for (const Case& c : {Case{"script missing", folder.filePath("none.js")}, Case{"script fails", broken}}) {
        SCOPED_TRACE(c.what);
        MapWidget fresh;
        fresh.resize(640, 480);
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.windowHandle()));
        const QImage loading = fresh.screen()->grabWindow(fresh.winId()).toImage();
        fresh.setScriptPath(c.script);
        QSignalSpy shown(&fresh, &MapWidget::pageShown);
        fresh.setCameras(fourCameras());
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return shown.count() > 0; }));
        EXPECT_EQ(shown.takeFirst().at(0).toBool(), false);
        EXPECT_TRUE(fresh.gpsPreview()->isVisible());
        EXPECT_FALSE(fresh.webView() && fresh.webView()->isVisible());
        EXPECT_FALSE(fresh.loadingWidget()->isVisible());
        // Every camera, the far one too.
        EXPECT_EQ(fresh.gpsPreview()->cameraCount(), 4);
        // Fitted to the far camera too, the three near ones make one dot.
        const auto grab = [&fresh] { return fresh.screen()->grabWindow(fresh.winId()).toImage(); };
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return previewDotPixels(grab()) >= 60; }))
            << previewDotPixels(grab()) << " dot pixels";
        const VeskTest::Picture shot = VeskTest::Picture::changedFrom(grab(), loading);
        ASSERT_TRUE(shot.usable());
        shot.save(c.script == broken ? "gps-preview-script-fails" : "gps-preview-script-missing");
        EXPECT_LT(VeskTest::countNear(shot, shot.image().rect(), QColor(30, 90, 200), 30), 4 * 80);
        EXPECT_EQ(VeskTest::countPure(shot, qRed), 0);
    }
}

TEST_F(GpsMap, AnEmptyListKeepsTheLoadingText)
{
    QSignalSpy shown(&map, &MapWidget::pageShown);
    map.setCameras({});
    QApplication::processEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_TRUE(map.loadingWidget()->isVisible());
    EXPECT_FALSE(map.webView() && map.webView()->isVisible());
    EXPECT_FALSE(map.gpsPreview()->isVisible());
    const QLabel* text = map.loadingWidget()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Loading GPS coordinates...");
}
