// The elevation model's picture: the ramp's colours over the range, cells
// without data and out of range, the orthophoto shading, the path and the
// legend, and every refused input logged with nothing drawn.
#include <cmath>
#include <limits>

#include <QColor>
#include <QVector>

#include <gtest/gtest.h>

#include "InterfaceCore/Dem/DEMRenderer.h"
#include "InterfaceCore/Dem/DemRaster.h"
#include "InterfaceCore/Dem/ProjectedDrawingElement.h"
#include "../InterfaceTestSupport.h"

namespace {

// Heights along the first row: 0, 50, 100, 100.5, 50 (no data), NaN.
DemRaster firstRowRaster()
{
    DemRaster raster(6, 2, 1, 2, 0.0f);
    const float heights[6] = {0.0f, 50.0f, 100.0f, 100.5f, 50.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int x = 0; x < 6; ++x) {
        raster(x, 0, 0, 0) = heights[x];
        raster(x, 0, 0, 1) = x == 4 ? 0.0f : 1.0f;
    }
    return raster;
}

DEMRenderer::Options range(float low, float high)
{
    DEMRenderer::Options options;
    options.minValue = low;
    options.maxValue = high;
    return options;
}

DemRaster flat(int width, int height, float value, float flag = 1.0f)
{
    DemRaster raster(width, height, 1, 2, value);
    raster.get_shared_channel(1).fill(flag);
    return raster;
}

} // namespace

TEST(DEMRenderer, RampRunsFromBlueToRedOverTheRange)
{
    InterfaceTest::ensureApplication();
    DEMRenderer renderer;
    ASSERT_TRUE(renderer.render(firstRowRaster(), range(0.0f, 100.0f)));
    const QImage image = renderer.image();
    ASSERT_EQ(image.size(), QSize(6, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(255, 0, 0));
    for (int x : {3, 4, 5})
        EXPECT_EQ(image.pixel(x, 0), qRgb(0, 0, 0)) << "column " << x;
    // The second row: height 0, flag 0.
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 0));

    // The callers' default range puts every cell with data in the middle;
    // a NaN flag counts as data.
    DemRaster raster = flat(3, 1, 1234.5f);
    raster(2, 0, 0, 1) = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(renderer.render(raster, DEMRenderer::Options()));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(renderer.image().pixel(x, 0), qRgb(0, 255, 0));
}

TEST(DEMRenderer, RefusedInputsAreLoggedAndDrawNothing)
{
    InterfaceTest::ensureApplication();
    struct Case {
        const char* what;
        DemRaster raster;
        DEMRenderer::Options options;
        bool rendered;
        const char* message;
    };
    DEMRenderer::Options bigOrtho = range(0, 10), fourChannels = range(0, 10), steepGamma = range(0, 10);
    bigOrtho.orthophoto = QVariant::fromValue(DemRaster(5, 4, 1, 3, 255.0f));
    fourChannels.orthophoto = QVariant::fromValue(DemRaster(4, 4, 1, 4, 255.0f));
    steepGamma.orthophoto = QVariant::fromValue(DemRaster(4, 4, 1, 3, 255.0f));
    steepGamma.orthophotoGamma = 3.0;
    const Case cases[] = {
        {"empty raster", DemRaster(), range(0, 10), false, "DEMRenderer::render() - Invalid input."},
        {"one channel", DemRaster(4, 4, 1, 1, 1.0f), range(0, 10), false, "DEMRenderer::render() - Invalid input."},
        {"min above max", flat(4, 4, 5.0f), range(10, 0), false,
         "DEMRenderer::renderDEMImage() - Invalid options (minValue must be lower than maxValue)"},
        {"min equal max", flat(4, 4, 5.0f), range(5, 5), true,
         "DEMRenderer::renderDEMImage() - Invalid options (minValue must be lower than maxValue)"},
        {"orthophoto of another size", flat(4, 4, 5.0f), bigOrtho, false,
         "DEMRenderer::renderOrthophoto() - Invalid option (orthophoto)."},
        {"orthophoto of four channels", flat(4, 4, 5.0f), fourChannels, false,
         "DEMRenderer::renderOrthophoto() - Invalid option (orthophoto)."},
        {"gamma 3", flat(4, 4, 5.0f), steepGamma, true,
         "DEMRenderer::renderOrthophoto() - Invalid option (orthophotoGamma)."},
    };
    for (const Case& c : cases) {
        DEMRenderer renderer;
        InterfaceTest::LogRecorder log;
        EXPECT_EQ(renderer.render(c.raster, c.options), c.rendered) << c.what;
        EXPECT_TRUE(log.contains(c.message)) << c.what;
        if (std::string(c.what) == "min above max" || !std::string(c.what).rfind("empty", 0))
            EXPECT_TRUE(renderer.image().isNull()) << c.what;
    }
    // A range of one value renders its cells in the middle of the ramp.
    DEMRenderer renderer;
    ASSERT_TRUE(renderer.render(flat(2, 2, 5.0f), range(5, 5)));
    EXPECT_EQ(renderer.image().pixel(1, 1), qRgb(0, 255, 0));
}

TEST(DEMRenderer, OrthophotoShadesTheRampByItsLuminance)
{
    InterfaceTest::ensureApplication();
    DemRaster raster = flat(4, 1, 50.0f);
    raster(3, 0, 0, 1) = 0.0f;
    struct Case {
        float grey;
        double gamma;
        int value;
    };
    // v = (L / 255)^(1 / gamma); gamma 3 is taken as 2.
    const Case cases[] = {{255, 0.7, 255}, {0, 0.7, 0}, {64, 1.0, 64}, {64, 3.0, 128}, {64, 0.5, 16}};
    for (const Case& c : cases) {
        DEMRenderer::Options options = range(0, 100);
        options.orthophoto = QVariant::fromValue(DemRaster(4, 1, 1, 3, c.grey));
        options.orthophotoGamma = c.gamma;
        DEMRenderer renderer;
        ASSERT_TRUE(renderer.render(raster, options));
        const QColor shaded = renderer.image().pixelColor(0, 0);
        EXPECT_NEAR(shaded.value(), c.value, 1) << c.grey << " at gamma " << c.gamma;
        if (c.value > 0) {
            EXPECT_EQ(shaded.hsvHue(), 120);
            EXPECT_EQ(shaded.hsvSaturation(), 255);
        }
        // A cell without data stays background.
        EXPECT_EQ(renderer.image().pixel(3, 0), qRgb(0, 0, 0));
    }
}

TEST(DEMRenderer, PathPointsAndElementsArePaintedOverTheRamp)
{
    InterfaceTest::ensureApplication();
    const DemRaster raster = flat(200, 120, 0.0f, 0.0f);
    DEMRenderer renderer;

    DEMRenderer::Options single = range(0, 1);
    single.path = QVariant::fromValue(QVector<QPointF>{{50, 50}});
    ASSERT_TRUE(renderer.render(raster, single));
    EXPECT_EQ(renderer.image().pixel(50, 50), qRgb(0, 0, 0)) << "one point draws nothing";

    DEMRenderer::Options options = range(0, 1);
    options.path = QVariant::fromValue(QVector<QPointF>{{30, 60}, {100, 60}, {170, 60}});
    ProjectedDrawingElement element;
    element.polyline = {{10, 10}, {190, 10}};
    options.drawingElements = QVariant::fromValue(QVector<ProjectedDrawingElement>{element});
    ASSERT_TRUE(renderer.render(raster, options));
    const QImage image = renderer.image();
    // Discs in the point colour at the points, the red line between them.
    for (int x : {30, 100, 170})
        EXPECT_EQ(image.pixel(x, 60), qRgb(255, 255, 255)) << x;
    EXPECT_EQ(image.pixel(65, 60), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(100, 10), qRgb(255, 255, 255));
    // The numbers start right of and below each disc.
    int lit = 0;
    for (int y = 65; y < 95; ++y)
        for (int x = 110; x < 140; ++x)
            lit += qGray(image.pixel(x, y)) > 128;
    EXPECT_GT(lit, 10) << "the label 2";
}

TEST(DEMRenderer, LegendBarAndTicksSpanTheRange)
{
    InterfaceTest::ensureApplication();
    DEMRenderer::Options options = range(0, 100);
    options.drawLegend = true;
    options.unitSuffix = " m";
    DEMRenderer renderer;
    ASSERT_TRUE(renderer.render(flat(1000, 800, 0.0f, 0.0f), options));
    const QImage image = renderer.image();
    // The bar: 50 x 400 from x = 50, centred on row 399; red at the top,
    // blue at the bottom, white outline.
    EXPECT_EQ(image.pixel(49, 399), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(50, 399), qRgb(255, 255, 255));
    const QColor top = image.pixelColor(75, 202), bottom = image.pixelColor(75, 596);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
    // Eleven ticks, the first at the bottom edge and the last one step below
    // the top.
    int ticks = 0;
    for (int y = 150; y < 650; ++y)
        ticks += image.pixel(96, y) == qRgb(255, 255, 255) && image.pixel(92, y) == qRgb(255, 255, 255);
    EXPECT_GE(ticks, 11);
    // Labels right of the bar.
    int lit = 0;
    for (int y = 180; y < 620; ++y)
        for (int x = 106; x < 200; ++x)
            lit += qGray(image.pixel(x, y)) > 128;
    EXPECT_GT(lit, 200);
}
