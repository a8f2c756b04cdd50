/*
 * Decides which cameras see which points of a cloud and projects single points into an image. For
 * each camera, compute keeps the points in front of it, moves them relative to the camera centre
 * and lets visibleFrom pick the visible ones through a convex hull. The cameras run in parallel
 * and write separate lists, which are merged into per-point lists afterwards. The projection
 * helpers are independent of that path.
 */
#include "VeskBramor/PointCloudVisibility.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/QHull/QHullInterface.h"

#include <limits>

namespace VeskBramor {

std::vector<std::int32_t> PointCloudVisibility::visibleFrom(const Eigen::Matrix3Xd& offsets)
{
    const Eigen::Index n = offsets.cols();
    double rMax = 0.0;
    for (Eigen::Index i = 0; i < n; ++i)
        rMax = std::max(rMax, offsets.col(i).norm());
    // The radius must exceed every point's distance for the flip to turn the order around. With
    // rMax = 10 it is 10000, so a point at distance 10 lands at 19990 and one at distance 4 lands
    // farther out, at 19996.
    const double radius = 1000.0 * rMax;
    Eigen::MatrixXd flipped(3, n + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d q = offsets.col(i);
        const double length = q.norm();
        // A point on the centre itself has no direction to flip along and stays at zero, which
        // avoids a division by zero.
        flipped.col(i) = length > 0 ? Eigen::Vector3d(q + 2.0 * (radius - length) * q / length) : q;
    }
    flipped.col(n).setZero();
    std::vector<std::int32_t> out;
    // A hull in space needs four points, so with the centre added fewer than three candidates
    // yield no visible point.
    if (n + 1 < 4)
        return out;
    VeskCore::QHullInterface hull(flipped);
    for (std::int32_t k : hull.computeAndGetConvexHull())
        if (k >= 0 && k < n)
            out.push_back(k);
    return out;
}

std::vector<std::vector<std::uint16_t>> PointCloudVisibility::compute(const std::vector<Eigen::MatrixXd>& cameras,
                                                                      const Eigen::MatrixXd& vertices)
{
    if (vertices.rows() != 3 || vertices.cols() < 1) {
        VeskCore::logLine("PointCloudVisibility::compute - Invalid vertices.");
        return {};
    }
    const Eigen::Index n = vertices.cols();
    std::vector<std::vector<std::uint16_t>> lists(static_cast<std::size_t>(n));
    // Camera indices are stored in 16 bits, hence the limit on their number.
    bool valid = cameras.size() <= std::numeric_limits<std::uint16_t>::max();
    for (const Eigen::MatrixXd& P : cameras)
        if (P.rows() != 3 || P.cols() != 4)
            valid = false;
    if (!valid) {
        VeskCore::logLine("PointCloudVisibility::compute - Invalid cameras.");
        return lists;
    }
    // One hull per camera, on every thread (each hull has its own qhull
    // context); the lists are filled in camera order afterwards.
    std::vector<std::vector<Eigen::Index>> seen(cameras.size());
    const std::int64_t cameraCount = static_cast<std::int64_t>(cameras.size());
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t c = 0; c < cameraCount; ++c) {
        VeskCore::logLine("Computing visibility for camera ", static_cast<long long>(c + 1), "...");
        const Eigen::MatrixXd& P = cameras[static_cast<std::size_t>(c)];
        Eigen::MatrixXd K, R;
        Eigen::VectorXd t;
        VeskCore::CvUtils::decomposeProjectionMatrix(P, K, R, t);
        // A camera whose decomposition gives no usable pose is skipped and sees nothing.
        if (R.rows() != 3 || t.size() != 3)
            continue;
        const Eigen::Vector3d o = -R.transpose() * t;
        const Eigen::Vector4d d = P.row(2).transpose();
        // Maps the columns of offsets back to columns of vertices, as the hull step only knows the
        // former.
        std::vector<Eigen::Index> kept;
        for (Eigen::Index i = 0; i < n; ++i)
            if (d.head<3>().dot(vertices.col(i)) + d(3) > 0)
                kept.push_back(i);
        Eigen::Matrix3Xd offsets(3, static_cast<Eigen::Index>(kept.size()));
        for (std::size_t k = 0; k < kept.size(); ++k)
            offsets.col(static_cast<Eigen::Index>(k)) = vertices.col(kept[k]) - o;
        std::vector<Eigen::Index>& mine = seen[static_cast<std::size_t>(c)];
        for (std::int32_t k : visibleFrom(offsets))
            mine.push_back(kept[static_cast<std::size_t>(k)]);
    }
    // Running serially in camera order keeps each list ascending and lets several cameras add to
    // the same point without a lock.
    for (std::size_t c = 0; c < seen.size(); ++c)
        for (Eigen::Index i : seen[c])
            lists[static_cast<std::size_t>(i)].push_back(static_cast<std::uint16_t>(c));
    return lists;
}

double PointCloudVisibility::projectPoint(const Eigen::MatrixXd& P, const Eigen::Vector3d& X, Eigen::Vector2d& uv)
{
    const Eigen::Vector3d x = P.leftCols(3) * X + P.col(3);
    // uv is written even when the result is -1; for x(2) = 0 it is not finite, so check the return
    // value first.
    uv << x(0) / x(2), x(1) / x(2);
    return x(2) > 0 ? x(2) : -1.0;
}

double PointCloudVisibility::projectPointInImage(const Eigen::MatrixXd& P, const Eigen::Vector3d& X, double width,
                                                 double height, Eigen::Vector2d& uv)
{
    const double w = projectPoint(P, X, uv);
    // Both bounds are exclusive: a width of 100 accepts 1 < u < 98.
    if (w < 0 || uv(0) <= 1 || uv(0) >= width - 2 || uv(1) <= 1 || uv(1) >= height - 2)
        return -1.0;
    return w;
}

} // namespace VeskBramor
