/*
 * Builds the hull by sorting the points by x, then y, and sweeping them twice: left to right for
 * the lower chain, right to left for the upper. The result runs counter-clockwise from the
 * leftmost point, as row indices into the input and as coordinates.
 */
#include "VeskCore/Math/ConvexHull2D.h"

#include "VeskCore/Assert.h"

#include <algorithm>

namespace VeskCore {

ConvexHull2D::ConvexHull2D(const Eigen::MatrixXd& points, bool closedCoordinates) : mCoordinates(0, 2)
{
    VESK_CHECK(points.rows() > 2 && points.cols() == 2, , "Size error.");
    std::vector<Eigen::Index> order(static_cast<std::size_t>(points.rows()));
    for (Eigen::Index i = 0; i < points.rows(); ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
        if (points(a, 0) != points(b, 0))
            return points(a, 0) < points(b, 0);
        if (points(a, 1) != points(b, 1))
            return points(a, 1) < points(b, 1);
        // Equal points end up side by side with the lowest row first, which is the one std::unique
        // keeps.
        return a < b;
    });
    // A repeated point counts once, by its first row.
    order.erase(std::unique(order.begin(), order.end(),
                            [&](Eigen::Index a, Eigen::Index b) { return points.row(a) == points.row(b); }),
                order.end());
    // > 0 where o, a, b turn counter-clockwise.
    auto cross = [&](Eigen::Index o, Eigen::Index a, Eigen::Index b) {
        return (points(a, 0) - points(o, 0)) * (points(b, 1) - points(o, 1)) -
               (points(a, 1) - points(o, 1)) * (points(b, 0) - points(o, 0));
    };
    std::vector<Eigen::Index> hull;
    hull.reserve(order.size() + 1);
    for (Eigen::Index p : order) {
        // Popping on 0 too drops points lying along an edge, so only true corners remain.
        while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0)
            hull.pop_back();
        hull.push_back(p);
    }
    // Protects the lower chain: its last point cannot be popped until the upper chain has added
    // one of its own.
    const std::size_t lower = hull.size() + 1;
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        while (hull.size() >= lower && cross(hull[hull.size() - 2], hull.back(), *it) <= 0.0)
            hull.pop_back();
        hull.push_back(*it);
    }
    // A single distinct point never gets a closing duplicate and must stay; collinear input ends
    // with its two extremes.
    if (hull.size() > 1)
        hull.pop_back(); // the upper chain ends where the lower began
    mIndices = hull;
    const Eigen::Index k = static_cast<Eigen::Index>(hull.size());
    mCoordinates.resize(closedCoordinates && k > 0 ? k + 1 : k, 2);
    for (Eigen::Index i = 0; i < k; ++i)
        mCoordinates.row(i) = points.row(hull[static_cast<std::size_t>(i)]);
    // Only the coordinates repeat the first corner; mIndices keeps k entries.
    if (closedCoordinates && k > 0)
        mCoordinates.row(k) = mCoordinates.row(0);
}

} // namespace VeskCore
