// The pixel checks refuse pictures that prove nothing: black, uniform grey
// and stale pictures fail every measure; a drawn, fresh one is measured.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QPainter>

#include "support/PixelChecks.h"

namespace {

using VeskTest::Picture;

QImage filled(QColor colour)
{
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Dark grey with two white spots and a red square.
QImage drawn()
{
    QImage image = filled(QColor(40, 40, 40));
    QPainter painter(&image);
    painter.fillRect(QRect(10, 10, 3, 3), Qt::white);
    painter.fillRect(QRect(30, 20, 2, 2), Qt::white);
    painter.fillRect(QRect(50, 40, 10, 10), QColor(230, 20, 20));
    return image;
}

TEST(PixelChecks, BlackUniformAndStalePicturesFailEveryMeasure)
{
    const QImage before = drawn();
    const struct {
        const char* what;
        Picture picture;
        const char* says;
    } bad[] = {
        {"black", Picture::changedFrom(filled(Qt::black), before), "uniform"},
        {"uniform grey", Picture::drawnSince(filled(QColor(128, 128, 128)), 3, 5), "uniform"},
        {"null", Picture::madeByTheAction(QImage()), "null"},
        {"stale (unchanged)", Picture::changedFrom(drawn(), before), "stale"},
        {"stale (no frame)", Picture::drawnSince(drawn(), 7, 7), "stale"},
        {"stale (nothing before)", Picture::changedFrom(drawn(), QImage()), "stale"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        const ::testing::AssertionResult usable = c.picture.usable();
        EXPECT_FALSE(usable);
        EXPECT_NE(std::string(usable.message()).find(c.says), std::string::npos) << usable.message();
    }
    // Each measure of a bad picture records a failure of its own.
    EXPECT_NONFATAL_FAILURE(VeskTest::brightest(Picture::changedFrom(filled(Qt::black), before), {5, 5}, 2),
                            "uniform");
    EXPECT_NONFATAL_FAILURE(VeskTest::countBlobs(Picture::drawnSince(filled(Qt::gray), 0, 1)), "uniform");
    EXPECT_NONFATAL_FAILURE(VeskTest::countNear(Picture::changedFrom(drawn(), before), QRect(0, 0, 80, 60), Qt::red),
                            "stale");
    EXPECT_NONFATAL_FAILURE(VeskTest::coverage(Picture::drawnSince(drawn(), 2, 1), QRect(0, 0, 80, 60), Qt::red),
                            "stale");
    // Once per picture: a second measure of it adds no failure.
    const Picture black = Picture::madeByTheAction(filled(Qt::black));
    EXPECT_NONFATAL_FAILURE(
        {
            VeskTest::countPure(black, qRed);
            VeskTest::distinctColours(black, QRect(0, 0, 80, 60));
        },
        "uniform");
}

TEST(PixelChecks, AFreshDrawnPictureIsMeasured)
{
    const QImage before = filled(QColor(40, 40, 40));
    const Picture shot = Picture::changedFrom(drawn(), before);
    ASSERT_TRUE(shot.usable());
    EXPECT_TRUE(Picture::drawnSince(drawn(), 3, 5).usable());
    EXPECT_EQ(VeskTest::brightest(shot, {11, 11}, 1), 255);
    EXPECT_EQ(VeskTest::brightest(shot, {20, 40}, 3), 40);
    EXPECT_GT(VeskTest::brightest(shot, {53, 43}, 0, qRed), 200);
    EXPECT_EQ(VeskTest::countBlobs(shot), 2);
    EXPECT_EQ(VeskTest::countNear(shot, QRect(45, 35, 20, 20), QColor(230, 20, 20)), 100);
    EXPECT_DOUBLE_EQ(VeskTest::coverage(shot, QRect(50, 40, 10, 10), QColor(230, 20, 20)), 1.0);
    EXPECT_EQ(VeskTest::countPure(shot, qRed), 100);
    EXPECT_EQ(VeskTest::countPure(shot, qGreen), 0);
    EXPECT_EQ(VeskTest::distinctColours(shot, QRect(0, 0, 80, 60)), 3);
    EXPECT_EQ(VeskTest::changedPixels(shot, before), 9 + 4 + 100);
    EXPECT_EQ(VeskTest::colourAt(shot, {55, 45}), 0xE61414u);
    EXPECT_NE(VeskTest::checksum(drawn()), VeskTest::checksum(before));
    EXPECT_EQ(VeskTest::checksum(drawn()), VeskTest::checksum(drawn()));
    EXPECT_TRUE(VeskTest::isUniform(before));
    EXPECT_FALSE(VeskTest::isUniform(drawn()));
}

} // namespace
