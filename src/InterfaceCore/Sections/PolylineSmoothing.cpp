/*
 * Replaces a drawn polyline by evenly spaced samples of a curve through it. smoothedLine chains
 * the steps: it copies the points that distinctPointIndices keeps, asks isSmoothable about their
 * number, and returns either smoothedPoints of them or the thinned line itself.
 */
#include "InterfaceCore/Sections/PolylineSmoothing.h"

#include <algorithm>

#include <unsupported/Eigen/Splines>

#include "VeskCore/Assert.h"

QVector<int> distinctPointIndices(const QVector<QPointF>& points)
{
    QVector<int> kept;
    for (int i = 0; i < points.size(); ++i) {
        if (!kept.isEmpty()) {
            const QPointF d = points[i] - points[kept.last()];
            // The distance runs from the last kept point, not the previous one, so tiny steps add
            // up: of x = 0, 0.02, 0.04 the second is dropped (0.0004) and the third kept (0.0016).
            if (QPointF::dotProduct(d, d) < 0.001)
                continue;
        }
        kept.append(i);
    }
    return kept;
}

bool isSmoothable(int distinctPoints) { return distinctPoints >= 4 && distinctPoints <= 512; }

QVector<QPointF> smoothedPoints(const QVector<QPointF>& points, const QRectF& bounds)
{
    const int n = points.size();
    VESK_THROW_CHECK(isSmoothable(n), "A line of %d points is not smoothed", n);
    Eigen::Matrix2Xd fit(2, n);
    for (int i = 0; i < n; ++i)
        fit.col(i) = Eigen::Vector2d(points[i].x(), points[i].y());
    const Eigen::Spline2d spline = Eigen::SplineFitting<Eigen::Spline2d>::Interpolate(fit, 3);
    QVector<QPointF> result;
    result.reserve(2 * n + 1);
    for (int k = 0; k <= 2 * n; ++k) {
        const Eigen::Vector2d v = spline(double(k) / double(2 * n));
        // Between its input points the curve can swing outside bounds. std::clamp requires left <=
        // right and top <= bottom.
        result.append(QPointF(std::clamp(v.x(), bounds.left(), bounds.right()),
                              std::clamp(v.y(), bounds.top(), bounds.bottom())));
    }
    return result;
}

QVector<QPointF> smoothedLine(const QVector<QPointF>& line, const QRectF& bounds)
{
    const QVector<int> kept = distinctPointIndices(line);
    QVector<QPointF> distinct;
    distinct.reserve(kept.size());
    for (int i : kept)
        distinct.append(line[i]);
    return isSmoothable(distinct.size()) ? smoothedPoints(distinct, bounds) : distinct;
}
