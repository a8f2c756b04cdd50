// The confidence histogram's column colours: the ramp at a column's centre
// when the whole column lies in the selection, grey otherwise; and the
// colours as Qwt paints them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <qwt_plot.h>
#include <qwt_scale_map.h>

#include <limits>

#include "Interface/Common/ConfidenceHistogram.h"
#include "InterfaceCore/InterfaceTestSupport.h"

// The ramp position t is the column's centre within the range, held to 0..1, and each channel is
// mixed and rounded. For 0.2 to 0.4 the centre is 0.3, so red is 76.5, rounded to 77, and blue
// 178.5, rounded to 179.
TEST(ConfidenceHistogram, ColumnColours)
{
    // lowest() is the most negative float, while min() would be the smallest positive one and
    // would shut out columns starting at 0.
    const float lowest = std::numeric_limits<float>::lowest(), highest = std::numeric_limits<float>::max();
    const QColor grey(68, 68, 68);
    // The "inside" rows put the selection's edge on 0.25 and 0.5, which a float holds exactly, so
    // the comparison with the double column ends is a true equality. The empty range has no width
    // to divide by and takes t = 0.
    struct Case {
        const char* name;
        float rangeMin, rangeMax, selectionMin, selectionMax;
        double a, b;
        QColor expected;
    } cases[] = {
        {"defaults: t = 0.3", 0, 1, lowest, highest, 0.2, 0.4, QColor(77, 0, 179)},
        {"centre above the range: the high colour", 0, 1, lowest, highest, 0.9, 1.1, QColor(255, 0, 0)},
        {"centre below the range: the low colour", 0.5f, 1, lowest, highest, 0.0, 0.2, QColor(0, 0, 255)},
        {"straddles the selection minimum", 0, 1, 0.3f, 1, 0.2, 0.4, grey},
        {"straddles the selection maximum", 0, 1, 0, 0.3f, 0.2, 0.4, grey},
        {"starts at the selection minimum: inside", 0, 1, 0.25f, 1, 0.25, 0.75, QColor(128, 0, 128)},
        {"ends at the selection maximum: inside", 0, 1, 0, 0.5f, 0.0, 0.5, QColor(64, 0, 191)},
        {"wholly outside", 0, 1, 0.5f, 1, 0.1, 0.2, grey},
        {"empty range counts as its low end", 0.5f, 0.5f, lowest, highest, 0.4, 0.6, QColor(0, 0, 255)},
    };
    for (const Case& c : cases) {
        ConfidenceHistogram histogram("Confidence Histogram");
        histogram.setRange(c.rangeMin, c.rangeMax);
        histogram.setSelection(c.selectionMin, c.selectionMax);
        EXPECT_EQ(histogram.columnColor(c.a, c.b), c.expected)
            << c.name << ": " << histogram.columnColor(c.a, c.b).name().toStdString();
    }
    ConfidenceHistogram ramp;
    ramp.setColors(QColor(0, 255, 0), QColor(0, 0, 0));
    // The selection is left at its default, which must let this column through. Its centre 3 lies
    // halfway from 2 to 4, so green is 127.5, rounded to 128.
    ramp.setRange(2, 4);
    EXPECT_EQ(ramp.rangeMinimum(), 2.0f);
    EXPECT_EQ(ramp.columnColor(2.5, 3.5), QColor(0, 128, 0)) << "the given ends, halves away from zero";
}

TEST(ConfidenceHistogram, PaintsEachColumnInItsColour)
{
    InterfaceTest::ensureApplication();
    ConfidenceHistogram histogram;
    histogram.setStyle(QwtPlotHistogram::Columns);
    histogram.setPen(QPen(Qt::NoPen));
    histogram.setSamples(QVector<QwtIntervalSample>{{10, 0.0, 0.5}, {10, 0.5, 1.0}});
    // Both columns touch 0.5: the second starts there and is inside, the first reaches below it
    // and turns grey.
    histogram.setSelection(0.5f, 1.0f);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QwtScaleMap x, y;
    // One unit of x spans the 100 pixels, so the columns meet at pixel 50. The y interval runs
    // backwards because image rows count downwards; a height of 10 fills the picture.
    x.setPaintInterval(0, 100);
    x.setScaleInterval(0, 1);
    y.setPaintInterval(100, 0);
    y.setScaleInterval(0, 10);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        histogram.draw(&painter, x, y, QRectF(0, 0, 100, 100));
    }
    EXPECT_EQ(QColor(image.pixel(25, 50)), QColor(68, 68, 68)) << "outside the selection";
    // 0.75 of 255 is 191.25 for red, and the remaining 63.75 rounds to 64 for blue.
    EXPECT_EQ(QColor(image.pixel(75, 50)), QColor(191, 0, 64)) << "centre 0.75 on the ramp";
}
