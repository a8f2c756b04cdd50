/*
 * Projects latitudes and longitudes onto a flat plane in metres around their median and puts a dot
 * there for each usable position. The scene rectangle is then set to the dots' extent plus a
 * margin, and the inherited fitInView() scales the view to it and renews the zoom bounds.
 */
#include "Interface/Common/GPSPreviewWidget.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QPen>

#include "InterfaceCore/ControlPoints/CameraMapPage.h"

namespace {
constexpr double kMetresPerDegree = 111320.0;
constexpr double kDotRadius = 5.0; // pixels
} // namespace

GPSPreviewWidget::GPSPreviewWidget(QWidget* parent) : GenericGraphicsView(parent), mScene(new QGraphicsScene(this))
{
    setScene(mScene);
    setBackgroundBrush(QColor(236, 240, 232));
}

void GPSPreviewWidget::setCameras(const QVector<Record>& cameras)
{
    mScene->clear();
    mCount = cameras.size();
    if (cameras.isEmpty()) {
        // Gives fitInView() a rectangle with a size even though there are no dots.
        mScene->setSceneRect(QRectF(-1, -1, 2, 2));
        fitInView();
        return;
    }
    QVector<double> latitudes, longitudes;
    for (const Record& r : cameras) {
        latitudes.append(r.latitude);
        longitudes.append(r.longitude);
    }
    const double lat0 = CameraMapPage::median(latitudes);
    const double lon0 = CameraMapPage::median(longitudes);
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 111320 *
    // 0.5 = 55660 metres. The lower limit keeps the scale above zero at the poles.
    const double eastScale = kMetresPerDegree * std::max(std::cos(lat0 * M_PI / 180.0), 1e-6);

    double left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    const QPen outline(Qt::white, 1.5);
    const QBrush fill(QColor(30, 90, 200));
    for (const Record& r : cameras) {
        // Latitude is negated because scene y grows downwards and north has to be up.
        const QPointF at((r.longitude - lon0) * eastScale, -(r.latitude - lat0) * kMetresPerDegree);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
            continue;
        auto* dot = mScene->addEllipse(-kDotRadius, -kDotRadius, 2 * kDotRadius, 2 * kDotRadius, outline, fill);
        // Keeps the dot the same size on the screen at every zoom, so its radius counts in pixels
        // while its position counts in metres.
        dot->setFlag(QGraphicsItem::ItemIgnoresTransformations);
        dot->setPos(at);
        dot->setToolTip(r.name);
        left = any ? std::min(left, at.x()) : at.x();
        right = any ? std::max(right, at.x()) : at.x();
        top = any ? std::min(top, at.y()) : at.y();
        bottom = any ? std::max(bottom, at.y()) : at.y();
        any = true;
    }
    // A margin for the dots, and some size for a single place.
    const double margin = std::max({right - left, bottom - top, 10.0}) * 0.1;
    // For a single place the extent is 0, so the margin is 10 * 0.1 = 1 and the rectangle is 2 by
    // 2 metres.
    mScene->setSceneRect(QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin));
    fitInView();
}
