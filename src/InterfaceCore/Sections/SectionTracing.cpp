/*
 * Orders a loose cloud of 2-D points into polylines. The points are sorted and thinned, then one
 * loop grows a single current line through a k-d tree: each pass either consumes points around the
 * line's end, turns the line round to grow from its other end, or stores it and starts afresh.
 * Consumption is recorded in the x row of matrix, while points keeps the real coordinates under
 * the same indices, so neither may be reordered once the tree is built.
 */
#include "InterfaceCore/Sections/SectionTracing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace {

constexpr int kMaxPoints = 50000;

bool samePoint(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) <= 1e-12 && std::abs(a.y() - b.y()) <= 1e-12;
}

} // namespace

SectionPolylines traceSectionPolylines(QVector<QPointF> points, float factor)
{
    SectionPolylines output;
    if (points.isEmpty())
        return output;
    const float f = float(std::clamp(double(factor), 0.01, 1.0));

    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double dx = maxX - minX, dy = maxY - minY;
    // A box of 30 by 40 has the diagonal 50; with factor 0.5 this gives r = 50 x 0.125 x 0.5 =
    // 3.125, and lines close below a gap of 6.25.
    const double r = std::sqrt(dx * dx + dy * dy) * 0.125 * double(f);
    // Coinciding points have no extent to derive a radius from and yield no lines.
    if (r < double(std::numeric_limits<float>::epsilon()))
        return output;

    const QPointF corner(minX, minY);
    // This order lets firstFree find the next seed by just moving forward. Being stable, the sort
    // keeps equally distant points in input order, so equal input gives equal lines.
    std::stable_sort(points.begin(), points.end(), [&corner](const QPointF& a, const QPointF& b) {
        const QPointF da = a - corner, db = b - corner;
        return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
    });
    if (points.size() > kMaxPoints) {
        const double stride = double(points.size()) / double(kMaxPoints);
        QVector<QPointF> sampled(kMaxPoints);
        // 100,000 points give a stride of 2 and keep entries 0, 2, 4 and so on; the min guards the
        // last index against rounding.
        for (int j = 0; j < kMaxPoints; ++j)
            sampled[j] = points[std::min(int(double(j) * stride), points.size() - 1)];
        points = sampled;
    }

    const int n = points.size();
    Eigen::Matrix2Xd matrix(2, n);
    for (int i = 0; i < n; ++i)
        matrix.col(i) = Eigen::Vector2d(points[i].x(), points[i].y());
    const auto tree = std::make_unique<VeskCore::NFKdTree<double, 2>>(matrix, 10);
    constexpr double kConsumed = std::numeric_limits<double>::max();

    QVector<QPointF> line;
    // The seed of a line that stalled at its first point: inside a curve
    // its neighbourhood is consumed on both sides and the centroid stays
    // put. The next line starting beside it begins with it, so that the
    // curve keeps no gap there.
    bool hasStalledSeed = false;
    QPointF stalledSeed;
    bool secondDirection = false;
    bool widen = false;
    int firstFree = 0;
    std::vector<std::pair<std::size_t, double>> found;

    const auto closeIfNear = [&line, r]() {
        if (line.size() >= 3 && !samePoint(line.first(), line.last())) {
            const QPointF d = line.last() - line.first();
            if (std::sqrt(QPointF::dotProduct(d, d)) < 2.0 * r)
                line.append(line.first());
        }
    };

    for (;;) {
        while (firstFree < n && matrix(0, firstFree) == kConsumed)
            ++firstFree;
        if (firstFree >= n)
            break;
        const QPointF query = line.isEmpty() ? points[firstFree] : line.last();
        const double queryValues[2] = {query.x(), query.y()};
        // Radii are squared here, so the factor 4 doubles the reach. widen is cleared at once and
        // thus affects one search only.
        const double radius = widen ? 4.0 * r * r : r * r;
        widen = false;
        found.clear();
        tree->index.radiusSearch(queryValues, radius, found, nanoflann::SearchParams(32, 0.0f, false));
        double sumX = 0, sumY = 0;
        int k = 0;
        for (const auto& item : found) {
            const Eigen::Index i = Eigen::Index(item.first);
            // Points taken by an earlier step are skipped; if nothing else is found, k stays 0 and
            // the line has stalled at this end.
            if (matrix(0, i) == kConsumed)
                continue;
            sumX += points[int(i)].x();
            sumY += points[int(i)].y();
            ++k;
            matrix(0, i) = kConsumed;
        }
        if (k > 0) {
            const double centroid[2] = {sumX / k, sumY / k};
            std::size_t nearest = 0;
            double distance = 0;
            nanoflann::KNNResultSet<double, std::size_t> result(1);
            result.init(&nearest, &distance);
            tree->index.findNeighbors(result, centroid, nanoflann::SearchParams());
            const QPointF next = points[int(nearest)];
            if (line.isEmpty() && hasStalledSeed) {
                const QPointF d = next - stalledSeed;
                if (std::sqrt(QPointF::dotProduct(d, d)) < 2.0 * r && !samePoint(next, stalledSeed))
                    line.append(stalledSeed);
                hasStalledSeed = false;
            }
            // The centroid may lead back to the current end. Nothing is appended then, but points
            // were consumed, so the loop still advances.
            if (line.isEmpty() || !samePoint(next, line.last()))
                line.append(next);
            continue;
        }
        // Closing comes first: a line closed here has equal ends and therefore fails the reversal
        // test below.
        closeIfNear();
        if (!secondDirection && line.size() >= 3 && !samePoint(line.first(), line.last())) {
            // After the reversal the old start is line.last(), from which the next search sets
            // out. secondDirection limits this to one reversal per line.
            std::reverse(line.begin(), line.end());
            secondDirection = true;
            widen = true;
            continue;
        }
        if (line.size() >= 2)
            output.append(line);
        hasStalledSeed = line.size() == 1;
        if (hasStalledSeed)
            stalledSeed = line.first();
        line.clear();
        secondDirection = false;
    }
    // The loop ends as soon as no free point is left, usually with a line still in progress, which
    // is closed and stored here.
    closeIfNear();
    if (line.size() >= 2)
        output.append(line);
    return output;
}
