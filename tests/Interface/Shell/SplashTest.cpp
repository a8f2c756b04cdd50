// The start-up splash: its text is drawn in its colour at its place at once,
// an empty message paints only the picture, and clicks close it only when
// asked to.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "Interface/Shell/Splash.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "support/TestPaths.h"

namespace {

QPixmap plainPicture()
{
    QPixmap picture(300, 240);
    picture.fill(QColor(20, 40, 60));
    return picture;
}

int brightPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                ++n;
    return n;
}

TEST(SplashScreen, MessageIsPaintedInItsColourAtItsPlaceAndAnEmptyOneOnlyShowsThePicture)
{
    InterfaceTest::ensureApplication();
    Splash splash(plainPicture());
    splash.setTextColorAndPosition(Qt::white, QPointF(50, 200));
    splash.show();
    QImage empty = splash.grab().toImage();
    EXPECT_EQ(brightPixels(empty, empty.rect()), 0);
    EXPECT_EQ(QColor(empty.pixel(150, 120)), QColor(20, 40, 60));

    splash.showMessage("Initializing workspace...");
    QImage shown = splash.grab().toImage();
    // The baseline starts at the position plus (60, 5): text above y = 205
    // from x = 110 on, nothing left of it.
    EXPECT_GT(brightPixels(shown, QRect(110, 190, 180, 16)), 20);
    EXPECT_EQ(brightPixels(shown, QRect(0, 0, 105, 240)), 0);
    EXPECT_EQ(brightPixels(shown, QRect(0, 0, 300, 185)), 0);
    shown.save(QString::fromStdString(VeskTest::screenshotPath("splash.png")));
}

TEST(SplashScreen, ClicksCloseItOnlyWithCloseOnClick)
{
    InterfaceTest::ensureApplication();
    Splash splash(plainPicture());
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(splash.isVisible());
    splash.setProperty("mCloseOnClick", true);
    QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
