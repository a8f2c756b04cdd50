// The operations that build and clean the merge working set.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "VeskCore/Math/DenseDecompositions.h"

#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

namespace {

// Marks a position or observation that is absent. Comparisons with NaN are false, so such a value
// does not pass an "error below threshold" test.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Triangulates the listed (ascending) columns of X from the lists; the
// columns stay NaN where that fails, and keep what they held without a
// camera.
void triangulateMissing(const ViewCluster::Matrices& P, const ObservationLists& lists,
                        const std::vector<std::uint32_t>& missing, Eigen::MatrixXd& X)
{
    const std::uint32_t m = static_cast<std::uint32_t>(missing.size());
    // An early return leaves X untouched, so callers fill the missing columns with NaN beforehand.
    if (P.empty() || m == 0)
        return;
    // Maps a column of X to its place in missing, with m meaning "not wanted". For five columns
    // and missing {1, 4}, m is 2 and slot becomes {2, 0, 2, 2, 1}.
    std::vector<std::uint32_t> slot(static_cast<std::size_t>(X.cols()), m);
    for (std::uint32_t k = 0; k < m; ++k)
        slot[missing[k]] = k;
    // Each camera's matrix is its own: filled side by side.
    std::vector<Eigen::MatrixXd> observed(P.size());
    const long cameras = static_cast<long>(P.size());
#pragma omp parallel for schedule(dynamic) if (cameras > 1 && m > 2000)
    for (long i = 0; i < cameras; ++i) {
        const std::size_t c = static_cast<std::size_t>(i);
        // A NaN column tells the triangulation that this camera does not see the point. A camera
        // without a list keeps the whole matrix NaN.
        observed[c] = Eigen::MatrixXd::Constant(2, m, kNaN);
        if (c >= lists.size())
            continue;
        for (const CameraObservation& o : lists[c]) {
            if (o.index >= slot.size())
                continue;
            const std::uint32_t s = slot[o.index];
            if (s < m) {
                observed[c](0, s) = o.x;
                observed[c](1, s) = o.y;
            }
        }
    }
    Eigen::MatrixXd T;
    // Exactly two cameras take the iterative two-view method; any other number goes to the general
    // one.
    if (P.size() == 2)
        VeskCore::CvUtils::triangulateIterativeWithMissing(P, observed, T, 20);
    else
        VeskCore::CvUtils::triangulateViews(P, observed, T, 100000.0);
    for (std::uint32_t k = 0; k < m; ++k) {
        // The result is used only if it has one 3D column per requested point. Otherwise all the
        // requested columns become NaN, and selectPoints later drops them.
        if (T.cols() == static_cast<Eigen::Index>(m) && T.rows() == 3)
            X.col(missing[k]) = T.col(k);
        else
            X.col(missing[k]).setConstant(kNaN);
    }
}

// The points (and their positions) at the ascending places keep, moved to
// the front in order; the rest dropped.
void compactPoints(const std::vector<std::uint32_t>& keep, ViewCluster::PointList& points, Eigen::MatrixXd& X)
{
    // Moving in place works because keep is ascending without duplicates, so keep[i] >= i and no
    // source is overwritten before it is read. With keep {0, 2, 3}, column 1 takes column 2, then
    // column 2 takes column 3.
    const std::size_t k = keep.size();
    for (std::size_t i = 0; i < k; ++i)
        points[i] = points[keep[i]];
    points.resize(k);
    // An X without rows holds no positions yet and is left alone; only the points are compacted.
    if (X.rows() > 0) {
        for (std::size_t i = 0; i < k; ++i)
            if (keep[i] != i)
                X.col(static_cast<Eigen::Index>(i)) = X.col(static_cast<Eigen::Index>(keep[i]));
        X.conservativeResize(X.rows(), static_cast<Eigen::Index>(k));
    }
}

} // namespace

void ViewCluster::preparePoints(const Matrices& P, const ObservationLists& observations, const PointList& points,
                                Eigen::MatrixXd& X) const
{
    const Eigen::Index n = static_cast<Eigen::Index>(points.size());
    X.resize(3, n);
    // One char per point rather than vector<bool>, whose packed bits could not be written by
    // several threads at once.
    std::vector<char> stored(points.size(), 0);
    // getClusterPosition is called with a non-const cluster pointer, which this const method has
    // to cast for.
    ViewCluster* self = const_cast<ViewCluster*>(this);
#pragma omp parallel for schedule(static) if (n > 2000)
    for (Eigen::Index j = 0; j < n; ++j) {
        Eigen::MatrixXd position;
        if (points[static_cast<std::size_t>(j)]->getClusterPosition(self, position) && position.size() >= 3) {
            X.col(j) << position(0), position(1), position(2);
            stored[static_cast<std::size_t>(j)] = 1;
        } else {
            X.col(j).setConstant(kNaN);
        }
    }
    std::vector<std::uint32_t> missing;
    // Collected after the parallel loop, so the list comes out ascending, as triangulateMissing
    // expects.
    for (std::size_t j = 0; j < stored.size(); ++j)
        if (!stored[j])
            missing.push_back(static_cast<std::uint32_t>(j));
    triangulateMissing(P, observations, missing, X);
}

void ViewCluster::restorePoints(const Matrices& P, const ObservationLists& fullObservations,
                                const PointList& fullPoints, Eigen::MatrixXd& X)
{
    const std::uint32_t n = static_cast<std::uint32_t>(fullPoints.size());
    // Unlike preparePoints, this ignores the stored positions: every column starts as NaN and is
    // triangulated anew from P.
    X = Eigen::MatrixXd::Constant(3, n, kNaN);
    std::vector<std::uint32_t> missing(n);
    for (std::uint32_t j = 0; j < n; ++j)
        missing[j] = j;
    triangulateMissing(P, fullObservations, missing, X);
}

void ViewCluster::readmitPoints(const Matrices& P, const ObservationLists& fullObservations,
                                const PointList& fullPoints, const PointList& points, Eigen::MatrixXd& X)
{
    // Finds a point's present column in X by its address. If a point were listed twice, emplace
    // would keep its first column.
    std::unordered_map<const Point*, Eigen::Index> column;
    column.reserve(points.size());
    for (std::size_t j = 0; j < points.size(); ++j)
        column.emplace(points[j], static_cast<Eigen::Index>(j));
    const Eigen::Index n = static_cast<Eigen::Index>(fullPoints.size());
    Eigen::MatrixXd full = Eigen::MatrixXd::Constant(3, n, kNaN);
    std::vector<std::uint32_t> missing;
    for (Eigen::Index j = 0; j < n; ++j) {
        const auto it = column.find(fullPoints[static_cast<std::size_t>(j)]);
        // A point still in the working set keeps its position unchanged, even a NaN one. Only
        // points that are absent, or beyond the columns of X, are triangulated.
        if (it != column.end() && it->second < X.cols())
            full.col(j) = X.col(it->second);
        else
            missing.push_back(static_cast<std::uint32_t>(j));
    }
    triangulateMissing(P, fullObservations, missing, full);
    // X now follows the order of fullPoints, so it must be used with the full points and lists, no
    // longer with the shorter ones.
    X.swap(full);
}

void ViewCluster::keepPoints(std::vector<std::uint32_t>& keep, ObservationLists& observations, PointList& points,
                             Eigen::MatrixXd& X)
{
    // The caller's vector is sorted in place. It must hold no index twice, or the compaction would
    // duplicate that point.
    std::sort(keep.begin(), keep.end());
    const std::size_t k = keep.size();
    compactPoints(keep, points, X);
    // The cameras' lists are independent.
#pragma omp parallel for schedule(dynamic, 1) if (observations.size() > 1 && k > 2000)
    for (std::size_t c = 0; c < observations.size(); ++c) {
        CameraObservationList& list = observations[c];
        // A merge walk: next only moves forward, so each list must be ascending by index. With
        // keep {1, 4}, observations of 0, 1, 3 and 4 become: erased, 0, erased, 1.
        std::size_t next = 0;
        for (auto it = list.begin(); it != list.end();) {
            while (next < k && keep[next] < it->index)
                ++next;
            if (next < k && keep[next] == it->index) {
                it->index = static_cast<std::uint32_t>(next);
                ++it;
            } else {
                it = list.erase(it);
            }
        }
    }
}

namespace {

// The indices (ascending) that filterPoints keeps, found on the lists as
// they are: a point's tests and error involve only its own observations,
// which compaction keeps in order, so one selection does the three passes.
std::vector<std::uint32_t> selectPoints(const ViewCluster::Matrices& P, const ViewCluster::Matrices& K,
                                        const ObservationLists& observations, const ViewCluster::PointList& points,
                                        const Eigen::MatrixXd& X, double squaredThreshold,
                                        const ViewCluster::PointList& protectedPoints, double protectedBound)
{
    // Not finite.
    const std::size_t n = std::min(static_cast<std::size_t>(X.cols()), points.size());
    // From here on, alive, front and the lists in behind use indices into points, while errors and
    // keep count places in survivors until the last loop.
    std::vector<char> alive(n, 0);
    std::size_t finite = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const Eigen::Index c = static_cast<Eigen::Index>(j);
        alive[j] = !std::isnan(X(0, c)) && !std::isnan(X(1, c)) && !std::isnan(X(2, c));
        finite += alive[j] ? 1 : 0;
    }
    if (finite == 0)
        return {};

    // Behind a camera: each camera lists its own, side by side.
    const std::size_t cameras = std::min(P.size(), observations.size());
    std::vector<std::vector<std::uint32_t>> behind(cameras);
#pragma omp parallel for schedule(dynamic) if (cameras > 1 && n > 2000)
    // Threads only read alive and write their own behind[c]; clearing the flags is left to the
    // serial loop below, since two cameras may reject the same point.
    for (std::size_t c = 0; c < cameras; ++c) {
        // P is multiplied by K only where a 3x3 K is supplied; otherwise P is used as it stands.
        const Eigen::MatrixXd M = c < K.size() && K[c].rows() == 3 && K[c].cols() == 3 ? K[c] * P[c] : P[c];
        for (const CameraObservation& o : observations[c]) {
            if (o.index >= n || !alive[o.index])
                continue;
            const Eigen::Index j = static_cast<Eigen::Index>(o.index);
            const double depth = M(2, 0) * X(0, j) + M(2, 1) * X(1, j) + M(2, 2) * X(2, j) + M(2, 3);
            // One camera with a negative depth is enough to reject the point. A depth of exactly 0
            // passes.
            if (depth < 0)
                behind[c].push_back(o.index);
        }
    }
    std::vector<char> front(alive);
    for (const std::vector<std::uint32_t>& list : behind)
        for (std::uint32_t j : list)
            front[j] = 0;
    std::vector<std::uint32_t> survivors;
    survivors.reserve(finite);
    for (std::size_t j = 0; j < n; ++j)
        if (front[j])
            survivors.push_back(static_cast<std::uint32_t>(j));
    if (survivors.empty())
        return {};

    // Reprojection error.
    Eigen::VectorXd e;
    // Errors are computed for all columns of X, then picked out for the survivors. If the result
    // has another size, the errors stay NaN and the threshold test keeps nothing.
    VeskCore::CvUtils::reprojectionErrors(P, observations, X, e);
    std::vector<double> errors(survivors.size(), kNaN);
    if (e.size() == X.cols())
        for (std::size_t k = 0; k < survivors.size(); ++k)
            errors[k] = e[static_cast<Eigen::Index>(survivors[k])];
    std::vector<std::uint32_t> keep;
    if (squaredThreshold > 0) {
        for (std::size_t k = 0; k < errors.size(); ++k)
            if (errors[k] < squaredThreshold)
                keep.push_back(static_cast<std::uint32_t>(k));
    } else {
        // Without a positive threshold the X84 rule sets the cut from the spread of the survivors'
        // own errors. That is why rejected points must be gone before this step.
        keep = VeskCore::CvUtils::x84Inliers(errors, 5.2, nullptr, 2.220446049250313e-16);
    }
    // Protected points get a second chance under their own bound, but only as survivors: a NaN
    // position or a negative depth still removes them.
    if (!protectedPoints.empty()) {
        std::size_t cursor = 0;
        for (std::size_t k = 0; k < survivors.size(); ++k) {
            const Point* p = points[survivors[k]];
            // The cursor never goes back, so points and protectedPoints must both be ascending by
            // id; out of order, a protected point could be passed over.
            while (cursor < protectedPoints.size() && protectedPoints[cursor]->getId() < p->getId())
                ++cursor;
            if (cursor < protectedPoints.size() && protectedPoints[cursor] == p && errors[k] < protectedBound)
                keep.push_back(static_cast<std::uint32_t>(k));
        }
    }
    // A protected point that also passed the normal test is in keep twice, and the order is broken
    // by the appended entries. Both are repaired here because compactPoints relies on it.
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    // Turns places in survivors into point indices: with survivors {0, 3, 5}, keep {1, 2} becomes
    // {3, 5}. The order stays ascending.
    for (std::uint32_t& k : keep)
        k = survivors[k];
    return keep;
}

} // namespace

void ViewCluster::filterPoints(const Matrices& P, const Matrices& K, ObservationLists& observations,
                               PointList& points, Eigen::MatrixXd& X, double squaredThreshold,
                               const PointList& protectedPoints, double protectedBound)
{
    std::vector<std::uint32_t> keep =
        selectPoints(P, K, observations, points, X, squaredThreshold, protectedPoints, protectedBound);
    keepPoints(keep, observations, points, X);
}

void ViewCluster::filterPointsFrom(const Matrices& P, const Matrices& K, const ObservationLists& fullObservations,
                                   ObservationLists& observations, PointList& points, Eigen::MatrixXd& X,
                                   double squaredThreshold)
{
    // Selection runs on the full lists, so a point is judged by all its observations, including
    // those the working lists had lost. X and points must be indexed like the full lists.
    const std::vector<std::uint32_t> keep =
        selectPoints(P, K, fullObservations, points, X, squaredThreshold, {}, kNoBound);
    const std::size_t k = keep.size();
    compactPoints(keep, points, X);
    // New index of every kept point of the full lists.
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    // keep is ascending, so its last entry sets the size. For keep {1, 4} the table is {none, 0,
    // none, none, 1}; adding a size_t keeps the sum from wrapping in 32 bits.
    std::vector<std::uint32_t> renumber(k > 0 ? keep.back() + std::size_t{1} : 0, none);
    for (std::size_t i = 0; i < k; ++i)
        renumber[keep[i]] = static_cast<std::uint32_t>(i);
    // Each camera's list takes the kept observations in their order, over
    // its own nodes where it has them.
    observations.resize(fullObservations.size());
#pragma omp parallel for schedule(dynamic, 1) if (observations.size() > 1 && k > 2000)
    for (std::size_t c = 0; c < observations.size(); ++c) {
        CameraObservationList& list = observations[c];
        // out marks the next node to overwrite. Once it reaches the end, further observations are
        // appended; if the old list was longer, the erase after the loop cuts off the stale tail.
        auto out = list.begin();
        for (const CameraObservation& o : fullObservations[c]) {
            const std::uint32_t i = o.index < renumber.size() ? renumber[o.index] : none;
            if (i == none)
                continue;
            if (out != list.end()) {
                *out = {o.x, o.y, i};
                ++out;
            } else {
                list.push_back({o.x, o.y, i});
            }
        }
        list.erase(out, list.end());
    }
}

bool ViewCluster::checkVisiblePoints(const ObservationLists& observations, const CameraFlags& fixedCameras,
                                     bool relaxed)
{
    // A camera with 10 observations passes when relaxed and fails otherwise. Fixed cameras are
    // exempt, and a camera without a flag counts as not fixed.
    const std::size_t minimum = relaxed ? 6 : 14;
    for (std::size_t c = 0; c < observations.size(); ++c) {
        const bool fixed = c < fixedCameras.size() && fixedCameras[c] != 0;
        if (!fixed && observations[c].size() < minimum)
            return false;
    }
    return true;
}

void ViewCluster::filterByTriangulationAngle(const Matrices& P, ObservationLists& observations, PointList& points,
                                             Eigen::MatrixXd& X, double degrees)
{
    const std::size_t n = points.size();
    // Rays of every point, gathered point by point in one flat array.
    std::vector<std::uint32_t> count(n + 1, 0);
    for (std::size_t c = 0; c < P.size() && c < observations.size(); ++c)
        for (const CameraObservation& o : observations[c])
            if (o.index < n)
                ++count[o.index + 1];
    // Running sums turn the counts into offsets: points with 2, 0 and 3 rays give {0, 2, 2, 5}, so
    // the rays of point j lie from count[j] up to count[j + 1].
    for (std::size_t j = 0; j < n; ++j)
        count[j + 1] += count[j];
    std::vector<Eigen::Vector3d> rays(count[n]);
    // Separate write cursors, so that the offsets in count survive for the search below.
    std::vector<std::uint32_t> fill(count.begin(), count.end() - 1);
    for (std::size_t c = 0; c < P.size() && c < observations.size(); ++c) {
        // The inverse of the left 3x3 block turns a pixel into a ray direction. The fourth column
        // is not needed, as only angles between rays are compared.
        const Eigen::Matrix3d B = Eigen::Matrix3d(P[c].leftCols(3)).inverse();
        for (const CameraObservation& o : observations[c]) {
            if (o.index >= n)
                continue;
            const Eigen::Vector3d d = B * Eigen::Vector3d(o.x, o.y, 1.0);
            rays[fill[o.index]++] = d / d.norm();
        }
    }
    const double threshold = std::cos(3.141592653589793 * degrees / 180.0);
    std::vector<std::uint32_t> keep;
    keep.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        // The smallest cosine belongs to the widest angle between two rays. A point with fewer
        // than two rays stays at 1.0 and is dropped, since the threshold cannot exceed 1.
        double cmin = 1.0;
        for (std::uint32_t a = count[j]; a < count[j + 1]; ++a)
            for (std::uint32_t b = a + 1; b < count[j + 1]; ++b)
                cmin = std::min(cmin, rays[a].dot(rays[b]));
        // For 2 degrees the threshold is about 0.9994: a cmin of 0.998 (about 3.6 degrees) keeps
        // the point, 0.9998 (about 1.1 degrees) drops it.
        if (threshold > cmin)
            keep.push_back(static_cast<std::uint32_t>(j));
    }
    keepPoints(keep, observations, points, X);
}

} // namespace DozuViD
