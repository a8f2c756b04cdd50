#pragma once
// Paints an elevation model into a colour image: a ramp from blue (lowest)
// to red (highest) over the cells with data, optionally shaded by an
// orthophoto's luminance, with drawing elements, a path with numbered
// points and a legend on top. One thread uses a renderer at a time; it paints
// into its own image, never a widget.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>

namespace cimg_library {
template <typename T>
struct CImg;
}

class DEMRenderer : public QObject {
public:
    struct Options {
        // A CImg<float> (DemRaster.h) of three channels of the raster's size.
        QVariant orthophoto;
        // A QVector<ProjectedDrawingElement>; only the polylines are drawn.
        QVariant drawingElements;
        // A QVector<QPointF> in image pixels.
        QVariant path;
        QString unitSuffix;
        float minValue = -3.4028235e38f;
        float maxValue = 3.4028235e38f;
        bool drawLegend = false;
        double orthophotoGamma = 0.7;
    };

    explicit DEMRenderer(QObject* parent = nullptr);
    ~DEMRenderer() override;

    // The raster: width x height cells, depth 1, channel 0 the height,
    // channel 1 a flag (not 0: the cell has data). False when a step
    // refused its input; the image may then be partly drawn.
    bool render(const cimg_library::CImg<float>& raster, const Options& options);
    QImage image() const { return mImage; }

    static const QColor& backgroundColour();

private:
    bool renderDEMImage(const cimg_library::CImg<float>& raster, float minValue, float maxValue);
    bool renderOrthophoto(const cimg_library::CImg<float>& orthophoto, double gamma);
    bool renderDrawingElements(const QVariant& elements);
    bool renderPath(const QVector<QPointF>& path);
    bool renderPathPoints(const QVector<QPointF>& path);
    bool renderPathLabels(const QVector<QPointF>& path);
    bool renderLegend(const QString& suffix, float minValue, float maxValue);

    QImage mImage;
    QColor mBackground;
    double mDrawingElementWidth;
    QColor mDrawingElementColour;
    double mPointRadius;
    QColor mPointColour;
    double mPathWidth;
    QColor mPathColour;
    QFont mPointNumberFont;
    QColor mAnnotationColour;
    double mTickLength;
    double mLegendStep;
    QFont mLegendFont;
};
