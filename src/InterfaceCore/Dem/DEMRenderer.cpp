/*
 * Paints the height raster into mImage in fixed layers, each over the last: the colour ramp, the
 * orthophoto's shading, the drawing elements, the path with its points and numbers, and the
 * legend. The ramp step creates the image and the later steps paint into it, so it has to run
 * first. Shading must follow it directly, because it tells cells without data by their background
 * colour and would recolour any line already drawn. Only the ramp, the orthophoto and the legend
 * can make the result false; what the element and path steps return is ignored.
 */
#include "InterfaceCore/Dem/DEMRenderer.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "InterfaceCore/Dem/DemRaster.h"
#include "InterfaceCore/Dem/ProjectedDrawingElement.h"
#include "VeskCore/Assert.h"

namespace {

// Two thirds as the ramp's single-precision constant: the hue of the lowest
// height (blue).
constexpr double kRampHue = static_cast<double>(0.6666667f);

// An orthophoto that fails this test is skipped by render(), while a height raster that fails it
// is refused.
bool hasSizes(const cimg_library::CImg<float>& raster)
{
    return !raster.is_empty() && raster.width() > 0 && raster.height() > 0 && raster.depth() > 0 &&
           raster.spectrum() > 0;
}

// Cuts towards zero, so 12.7 gives 12 and -0.5 gives 0; labels and ticks then start on whole
// pixels.
double whole(double v) { return std::trunc(v); }

} // namespace

// Widths, radius and tick length are in image pixels, font sizes in points, colours in the order
// alpha, red, green, blue. mLegendStep is a share of the height range (0.1 is a tenth) and must
// stay above 0, since both legend loops advance by it.
DEMRenderer::DEMRenderer(QObject* parent)
    : QObject(parent), mBackground(QColor::fromRgba(0xff000000u)), mDrawingElementWidth(3.0),
      mDrawingElementColour(QColor::fromRgba(0xffffffffu)), mPointRadius(10.0),
      mPointColour(QColor::fromRgba(0xffffffffu)), mPathWidth(5.0), mPathColour(QColor::fromRgba(0xffff0000u)),
      mPointNumberFont(QStringLiteral("Verdana"), 20), mAnnotationColour(QColor::fromRgba(0xffffffffu)),
      mTickLength(10.0), mLegendStep(0.1), mLegendFont(QStringLiteral("Verdana"), 12)
{
}

DEMRenderer::~DEMRenderer() = default;

// Has to equal the mBackground set in the constructor: callers see this colour, while the painting
// uses the member.
const QColor& DEMRenderer::backgroundColour()
{
    static const QColor colour = QColor::fromRgba(0xff000000u);
    return colour;
}

bool DEMRenderer::render(const cimg_library::CImg<float>& raster, const Options& options)
{
    VESK_CHECK(hasSizes(raster), false, "DEMRenderer::render() - Invalid input.");
    // Exactly two channels, because the ramp reads channel 0 as height and channel 1 as flag.
    VESK_CHECK(raster.spectrum() == 2, false, "DEMRenderer::render() - Invalid input.");
    if (!renderDEMImage(raster, options.minValue, options.maxValue))
        return false;
    if (options.orthophoto.canConvert<DemRaster>()) {
        // A variant holding an empty raster counts as no orthophoto, but one with samples and the
        // wrong size or channel count ends the rendering.
        const DemRaster orthophoto = options.orthophoto.value<DemRaster>();
        if (hasSizes(orthophoto) && !renderOrthophoto(orthophoto, options.orthophotoGamma))
            return false;
    }
    if (options.drawingElements.canConvert<QVector<ProjectedDrawingElement>>() &&
        !options.drawingElements.value<QVector<ProjectedDrawingElement>>().isEmpty())
        renderDrawingElements(options.drawingElements);
    // A variant of another type yields an empty path. A path of a single point draws nothing,
    // neither its dot nor its number.
    const QVector<QPointF> path = options.path.value<QVector<QPointF>>();
    if (path.size() > 1) {
        // Points go over the line and numbers over the points, so that each stays readable.
        renderPath(path);
        renderPathPoints(path);
        renderPathLabels(path);
    }
    if (options.drawLegend)
        return renderLegend(options.unitSuffix, options.minValue, options.maxValue);
    return true;
}

bool DEMRenderer::renderDEMImage(const cimg_library::CImg<float>& raster, float minValue, float maxValue)
{
    VESK_ASSERT(minValue < maxValue,
                "DEMRenderer::renderDEMImage() - Invalid options (minValue must be lower than maxValue)");
    // Equal limits pass here, which lets a flat model be painted in one colour.
    if (minValue > maxValue)
        return false;
    const int width = raster.width(), height = raster.height();
    // The loops write each row through QRgb pointers, which needs this format of 32 bits a pixel.
    mImage = QImage(width, height, QImage::Format_ARGB32);
    mImage.fill(mBackground);
    // Taken as doubles because the default limits lie about 6.8e38 apart, which a float cannot
    // hold.
    const double low = minValue, high = maxValue, span = high - low;
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mImage.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Cells without data or outside the limits keep the background. With limits 100 and
            // 200, a height of 100 gets hue 0.667 (blue), 150 gets 0.333 (green) and 200 gets 0
            // (red).
            const double value = raster(x, y, 0, 0);
            // A NaN flag counts as data; a NaN height fails the range test.
            if (raster(x, y, 0, 1) == 0.0f || !(value >= low && value <= high))
                continue;
            // A range of one value gives its cells the ramp's middle.
            const float hue =
                span > 0 ? static_cast<float>((1.0 - (value - low) / span) * kRampHue) : static_cast<float>(kRampHue / 2);
            line[x] = QColor::fromHsvF(hue, 1.0, 1.0, 1.0).rgba();
        }
    }
    return true;
}

// Keeps each cell's hue and saturation, which carry the height, and replaces its brightness by the
// orthophoto's luminance after gamma.
bool DEMRenderer::renderOrthophoto(const cimg_library::CImg<float>& orthophoto, double gamma)
{
    // The loops below read the orthophoto at the image's own pixel positions, so both must have
    // the same size.
    VESK_CHECK(orthophoto.width() == mImage.width() && orthophoto.height() == mImage.height(), false,
               "DEMRenderer::renderOrthophoto() - Invalid option (orthophoto).");
    VESK_CHECK(orthophoto.spectrum() == 3, false, "DEMRenderer::renderOrthophoto() - Invalid option (orthophoto).");
    VESK_ASSERT(gamma >= 0.5 && gamma <= 2.0, "DEMRenderer::renderOrthophoto() - Invalid option (orthophotoGamma).");
    // NaN is caught first because the clamp alone would turn it into 0.5 instead of the neutral 1.
    gamma = std::isnan(gamma) ? 1.0 : std::min(2.0, std::max(0.5, gamma));
    const QRgb background = mBackground.rgba();
    for (int y = 0; y < mImage.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(mImage.scanLine(y));
        for (int x = 0; x < mImage.width(); ++x) {
            // Ramp colours have full brightness, so none of them equals the opaque black
            // background and no cell with data is skipped.
            if (line[x] == background)
                continue;
            // The weights add up to 1, so channels of 0 to 255 give a luminance of 0 to 255.
            const float luminance = static_cast<float>(0.21 * orthophoto(x, y, 0, 0) + 0.72 * orthophoto(x, y, 0, 1) +
                                                       0.07 * orthophoto(x, y, 0, 2));
            // A luminance of 64 is 0.251 of full: gamma 0.7 darkens it to about 0.14, gamma 2
            // lifts it to about 0.50.
            float value = static_cast<float>(std::pow(luminance / 255.0, 1.0 / gamma));
            // A negative luminance can give NaN from the power, which becomes black here.
            value = std::isnan(value) ? 0.0f : std::min(1.0f, std::max(0.0f, value));
            const QColor own = QColor::fromRgba(line[x]);
            line[x] = QColor::fromHsvF(own.hsvHueF(), own.hsvSaturationF(), value, 1.0).rgba();
        }
    }
    return true;
}

bool DEMRenderer::renderDrawingElements(const QVariant& elements)
{
    // Each step has a painter of its own that ends with the step, as an image takes only one
    // active painter at a time.
    QPainter painter(&mImage);
    if (!painter.isActive())
        return false;
    // One pen serves all elements; an element's own colour and altitude play no part here.
    painter.setPen(QPen(mDrawingElementColour, mDrawingElementWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const ProjectedDrawingElement& element : elements.value<QVector<ProjectedDrawingElement>>())
        if (element.polyline.size() > 1)
            painter.drawPolyline(element.polyline.constData(), element.polyline.size());
    return true;
}

bool DEMRenderer::renderPath(const QVector<QPointF>& path)
{
    QPainter painter(&mImage);
    if (!painter.isActive())
        return false;
    painter.setPen(QPen(mPathColour, mPathWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QBrush(mPathColour, Qt::SolidPattern));
    painter.drawPolyline(path.constData(), path.size());
    return true;
}

// The radius applies to the fill's outline, so the black pen of width 1 straddles it.
bool DEMRenderer::renderPathPoints(const QVector<QPointF>& path)
{
    QPainter painter(&mImage);
    if (!painter.isActive())
        return false;
    painter.setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QBrush(mPointColour, Qt::SolidPattern));
    for (const QPointF& point : path)
        painter.drawEllipse(point, mPointRadius, mPointRadius);
    return true;
}

bool DEMRenderer::renderPathLabels(const QVector<QPointF>& path)
{
    QPainter painter(&mImage);
    if (!painter.isActive())
        return false;
    painter.setPen(QPen(QBrush(mAnnotationColour), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setFont(mPointNumberFont);
    // Numbers count from 1. The text's baseline starts one radius right of and below the point:
    // (12.7, 30.2) with radius 10 gives (22, 40).
    for (int k = 0; k < path.size(); ++k)
        painter.drawText(QPointF(whole(path[k].x()) + mPointRadius, whole(path[k].y()) + mPointRadius),
                         QString::number(k + 1));
    return true;
}

bool DEMRenderer::renderLegend(const QString& suffix, float minValue, float maxValue)
{
    VESK_ASSERT(minValue < maxValue,
                "DEMRenderer::renderDEMImage() - Invalid options (minValue must be lower than maxValue)");
    if (minValue > maxValue)
        return false;
    QPainter painter(&mImage);
    if (!painter.isActive())
        return false;
    // The bar's left margin equals its width: an image 300 wide and 400 high gets a bar from x =
    // 30 to 60 that is 200 high.
    const double barWidth = std::min(0.1 * mImage.width(), 50.0);
    const double barHeight = std::min(0.5 * mImage.height(), 500.0);
    QRectF bar(barWidth, 0.0, barWidth, barHeight);
    bar.moveCenter(QPointF(bar.center().x(), mImage.rect().center().y()));

    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    // Position 0 is the top of the bar with hue 0 (red), and the hue nears 2/3 (blue) at the
    // bottom, matching the ramp of the cells.
    for (double t = 0.0; t <= 1.0; t += mLegendStep)
        gradient.setColorAt(t, QColor::fromHsvF(t * 2.0 / 3.0, 1.0, 1.0, 1.0));
    painter.setPen(QPen(QBrush(mAnnotationColour), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QBrush(gradient));
    painter.drawRect(bar);

    painter.setFont(mLegendFont);
    const QFontMetricsF metrics(mLegendFont, &mImage);
    const double low = minValue, high = maxValue;
    // Here t runs upwards from the bottom, against the gradient's direction. Limits 100 and 200
    // give 150.0000 at half height. Ten additions of 0.1 end just below 1 in doubles, so the top
    // of the bar gets a tick as well.
    for (double t = 0.0; t < 1.0; t += mLegendStep) {
        const double y = bar.bottom() + (bar.top() - bar.bottom()) * t;
        painter.drawLine(QPointF(whole(bar.right() - mTickLength), whole(y)), QPointF(whole(bar.right()), whole(y)));
        const QString label = QString::number(low + (high - low) * t, 'f', 4) + suffix;
        QRectF box = metrics.boundingRect(label);
        box.moveLeft(bar.right() + 5.0);
        // Centres the label's box on its tick.
        box.moveTop(y - box.height() / 2.0);
        painter.drawText(box, label);
    }
    return true;
}
