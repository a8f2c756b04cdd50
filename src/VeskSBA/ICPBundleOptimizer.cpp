/*
 * Registers overlapping point clouds by moving their poses until paired views lie on each other's
 * surfaces. Set-up turns each ordered view pair with a positive neighbour entry into a contiguous
 * run of measurements. computeResiduals rematches and measures them, normalEquations builds a
 * system of seven parameters per adjusted view, and applyUpdate writes the solved step into the
 * poses. Two drivers share these pieces: the Levenberg-Marquardt hooks towards the end, and
 * refine, which takes undamped steps until they are small. Cached forward and inverse poses must
 * follow every pose change, because matching, residuals and derivatives read them.
 */
#include "VeskSBA/ICPBundleOptimizer.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/NanoFlann/NearestWithin.h"
#include "VeskCore/ProgressBar.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>

namespace VeskSBA {

// The tree holds the points in the view's own frame, so it stays valid while the poses change.
// Queries are carried into that frame with the inverse pose instead of rebuilding the tree.
struct ICPBundleOptimizer::ViewTree {
    explicit ViewTree(const Eigen::MatrixXd& localPoints) : tree(localPoints, 10) {}
    VeskCore::NFKdTree<double, 3> tree;
};

namespace {

// Derivatives of the unnormalised rotation M by qx, qy, qz and qw.
void rotationDerivatives(double x, double y, double z, double w, Eigen::Matrix3d dM[4])
{
    // Each matrix is the entry-by-entry derivative of unnormalised() and has to change together
    // with it. At q = (0, 0, 0, 1) the derivative by qw is 2 I, a pure growth of M, which the
    // quotient rule in pairFrame cancels again.
    dM[0] << 2 * x, 2 * y, 2 * z, 2 * y, -2 * x, 2 * w, 2 * z, -2 * w, -2 * x;
    dM[1] << -2 * y, 2 * x, -2 * w, 2 * x, 2 * y, 2 * z, 2 * w, 2 * z, -2 * y;
    dM[2] << -2 * z, 2 * w, 2 * x, -2 * w, -2 * z, 2 * y, 2 * x, 2 * y, 2 * z;
    dM[3] << 2 * w, 2 * z, -2 * y, -2 * z, 2 * w, 2 * x, 2 * y, -2 * x, 2 * w;
}

// Points of a neighbourhood that fix its plane, and how flat it must be: the
// smallest spread at most a quarter of the middle one, which a line (no
// plane) or a blob (no normal) fails.
constexpr int kNormalNeighbours = 10;
// Eigenvalues of 0.2, 1 and 3 pass, since 0.2 is at most 0.25 * 1; 0.3, 1 and 3 fail and leave the
// point without a normal.
constexpr double kFlatness = 0.25;

// A match farther from its matched point along the plane there than this
// share of the distance limit lies beyond the matched view's edge.
constexpr double kEdgeShare = 1.0 / 3.0;
// Planar matches of a view pair that fix its pose without the others.
constexpr int kPlanarMatchesEnough = 50;

// Measurements per chunk of a sum taken side by side: partial sums over
// fixed chunks added in order give the same result with any thread count.
constexpr int kSumChunk = 4096;

// Refinement steps taken before the steps are weighed against the pose
// deviations.
constexpr int kRefinementStepsBeforeDeviations = 5;

// Student's t quantile with `freedom` degrees of freedom at the normal's
// 3 sigma, over 3.
double studentsWidening(int freedom)
{
    // The level is the one-sided probability below 3 sigma, about 0.99865. With 6 degrees of
    // freedom the t quantile there is about 4.9, so the factor is about 1.63; it falls towards 1
    // as the freedom grows. The distribution needs a positive freedom, hence the lower limit of 1.
    const double level = boost::math::cdf(boost::math::normal_distribution<double>(), 3.0);
    return boost::math::quantile(boost::math::students_t_distribution<double>(std::max(1, freedom)), level) / 3.0;
}

// The result is a rotation times the squared length of the quaternion: (0, 0, 0, 2) gives 4 I. The
// signs of the w terms define the convention, M(0,1) - M(1,0) = 4wz, and poseFromMatrix inverts
// exactly these signs, so neither can be changed alone.
Eigen::Matrix3d unnormalised(double x, double y, double z, double w)
{
    Eigen::Matrix3d M;
    M << w * w + x * x - y * y - z * z, 2 * (x * y + w * z), 2 * (x * z - w * y),
        2 * (x * y - w * z), w * w - x * x + y * y - z * z, 2 * (y * z + w * x),
        2 * (x * z + w * y), 2 * (y * z - w * x), w * w - x * x - y * y + z * z;
    return M;
}

} // namespace

ICPBundleOptimizer::ICPBundleOptimizer(Mode mode_, const std::vector<Eigen::MatrixXd>& points_,
                                       std::vector<Eigen::MatrixXd>& poses_, const Eigen::MatrixXi& neighbours_,
                                       double maxDistance_, VeskCore::ProgressBar* progress_)
    : mode(mode_),
      poses(poses_),
      points(points_),
      neighbours(neighbours_),
      paramsPerView(7),
      measurementCount(0),
      maxDistance(maxDistance_),
      valid(false),
      progress(progress_)
{
    // Set-up failures become a state rather than an exception: the object exists with valid false
    // and a text in setupFailure. viewFit, poseDeviations and refine test valid before they touch
    // the measurements.
    try {
        construct();
    } catch (const std::exception& e) {
        VeskCore::logLine("Warning: Registration set-up failed: ", e.what());
        valid = false;
        setupFailure = e.what();
    } catch (...) {
        valid = false;
        setupFailure = "an unknown error";
    }
    // A return from construct that recorded no text still ends up with one, so an invalid object
    // has a non-empty setupFailure.
    if (!valid && setupFailure.empty())
        setupFailure = "the input was rejected";
}

ICPBundleOptimizer::~ICPBundleOptimizer() = default;

// The first failure wins. Later checks often fail as a consequence of an earlier one, and
// overwriting the text would hide the cause.
void ICPBundleOptimizer::noteFailure(bool ok, const char* text)
{
    if (!ok && setupFailure.empty())
        setupFailure = text;
}

void ICPBundleOptimizer::construct()
{
    // Every check reports; nothing below indexes the inputs unless they agree.
    const int views = static_cast<int>(poses.size());
    bool consistent = points.size() == poses.size();
    VESK_ASSERT(consistent, "Invalid views parameters or points vector length");
    noteFailure(consistent, "Invalid views parameters or points vector length");
    poseVectors.assign(static_cast<std::size_t>(views), Eigen::VectorXd());
    // The loop goes on after a bad view so that each one is reported. The length test before the
    // access to points is needed because the two vectors may already have been found to differ in
    // size.
    for (int v = 0; v < views; ++v) {
        const Eigen::MatrixXd& pose = poses[static_cast<std::size_t>(v)];
        const bool square = pose.rows() == 4 && pose.cols() == 4;
        VESK_ASSERT(square, "Invalid RT Matrices");
        noteFailure(square, "Invalid RT Matrices");
        consistent = consistent && square;
        if (v < static_cast<int>(points.size())) {
            const Eigen::MatrixXd& p = points[static_cast<std::size_t>(v)];
            const bool cloud = p.rows() == 3 && p.cols() >= 1;
            VESK_ASSERT(cloud, "Invalid point vector");
            noteFailure(cloud, "Invalid point vector");
            consistent = consistent && cloud;
        }
        // A pose of the wrong size yields the identity quaternion here; the set-up returns below
        // before such a pose is used.
        poseVectors[static_cast<std::size_t>(v)] = poseFromMatrix(pose);
    }
    const bool pairs = neighbours.rows() == views && neighbours.cols() == views;
    VESK_ASSERT(pairs, "Invalid neighbors matrix size");
    noteFailure(pairs, "Invalid neighbors matrix size");
    if (!consistent || !pairs)
        return;

    // The sum is kept in 64 bits because it is compared with the int limit only afterwards. Pairs
    // are ordered: two views of 1000 and 800 points matched both ways give 1800 measurements,
    // matched only from the first to the second 1000.
    std::int64_t count = 0;
    for (int i = 0; i < views; ++i)
        for (int k = 0; k < views; ++k)
            if (i != k && neighbours(i, k) > 0)
                count += points[static_cast<std::size_t>(i)].cols();
    // Seven parameters per view are charged, held views included. Three views therefore need at
    // least 22 measurements.
    noteFailure(count > 7 * static_cast<std::int64_t>(views), "Not enough measurement. Invalid measurement or view matrix");
    VESK_CHECK(count > 7 * static_cast<std::int64_t>(views), , "Not enough measurement. Invalid measurement or view matrix");
    // Measurement indices and segment bounds are ints. The exception is caught in the constructor
    // and leaves the object invalid with this text.
    if (count > std::numeric_limits<int>::max())
        throw std::length_error("too many measurements");
    measurementCount = static_cast<int>(count);

    // A view gets a block only if it has a pair of its own, that is, a positive entry in its row.
    // One that is merely matched against keeps -1 and its pose is held. If row 0 has no such
    // entry, views 1 and 2 get blocks 0 and 1. Blocks are numbered in ascending view order, which
    // applyUpdate relies on when it walks through the step.
    blockIndex.assign(static_cast<std::size_t>(views), -1);
    short nextBlock = 0;
    measurements.clear();
    measurements.reserve(static_cast<std::size_t>(count));
    segments.clear();
    for (int i = 0; i < views; ++i)
        for (int k = 0; k < views; ++k) {
            if (i == k || neighbours(i, k) <= 0)
                continue;
            if (blockIndex[static_cast<std::size_t>(i)] == -1)
                blockIndex[static_cast<std::size_t>(i)] = nextBlock++;
            const int n = static_cast<int>(points[static_cast<std::size_t>(i)].cols());
            // A segment is the first measurement and the number of measurements of one view pair,
            // and its measurements stay adjacent. The outlier rule, the planar count and the
            // pair's shared derivatives work on such a run, so the measurements must not be
            // reordered.
            segments.emplace_back(static_cast<int>(measurements.size()), n);
            for (int l = 0; l < n; ++l)
                measurements.push_back({i, l, k, -1});
        }
    paramsPerView = 7;

    inversePoses.resize(static_cast<std::size_t>(views));
    forwardPoses.resize(static_cast<std::size_t>(views));
    for (int v = 0; v < views; ++v) {
        // The copy into a fixed 4 x 4 matrix needs the size check above to have passed.
        const Eigen::Matrix4d pose = poses[static_cast<std::size_t>(v)];
        inversePoses[static_cast<std::size_t>(v)] = pose.inverse();
        cachePose(v);
    }
    verbose = true;
    trees.clear();
    // The trees must stand before estimateNormals, which searches them for the neighbours of each
    // point.
    for (int v = 0; v < views; ++v)
        trees.emplace_back(new ViewTree(points[static_cast<std::size_t>(v)]));
    estimateNormals();
    // Set last, so that a return or an exception anywhere above leaves the object invalid.
    valid = true;
}

// Only views that are matched against need normals.
void ICPBundleOptimizer::estimateNormals()
{
    const int views = static_cast<int>(points.size());
    normals.assign(static_cast<std::size_t>(views), Eigen::Matrix3Xf());
    for (int k = 0; k < views; ++k) {
        bool matched = false;
        for (int i = 0; i < views; ++i)
            matched = matched || (i != k && neighbours(i, k) > 0);
        const Eigen::MatrixXd& p = points[static_cast<std::size_t>(k)];
        Eigen::Matrix3Xf& n = normals[static_cast<std::size_t>(k)];
        // A zero column means that the point has no normal, which is what normalAt tests for.
        // Views that are not matched against get no columns at all, and a view with fewer than ten
        // points keeps zeros throughout.
        n = Eigen::Matrix3Xf::Zero(3, matched ? p.cols() : 0);
        if (!matched || p.cols() < kNormalNeighbours)
            continue;
        const VeskCore::NFKdTree<double, 3>& tree = trees[static_cast<std::size_t>(k)]->tree;
        const auto count = static_cast<std::int64_t>(p.cols());
#pragma omp parallel for schedule(dynamic, 1024) if (count > 4096)
        for (std::int64_t l = 0; l < count; ++l) {
            // The queried point is itself in the tree, so normally it is one of the ten. Each pass
            // writes only its own column, which lets the loop run in parallel without locks.
            std::size_t index[kNormalNeighbours];
            double squared[kNormalNeighbours];
            nanoflann::KNNResultSet<double, std::size_t> result(kNormalNeighbours);
            result.init(index, squared);
            tree.index.findNeighbors(result, p.col(static_cast<Eigen::Index>(l)).data(), nanoflann::SearchParams(32, 0.0f, false));
            const auto found = static_cast<int>(result.size());
            if (found < kNormalNeighbours)
                continue;
            Eigen::Vector3d mean = Eigen::Vector3d::Zero();
            for (int j = 0; j < found; ++j)
                mean += p.col(static_cast<Eigen::Index>(index[j]));
            mean /= found;
            Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
            for (int j = 0; j < found; ++j) {
                const Eigen::Vector3d d = p.col(static_cast<Eigen::Index>(index[j])) - mean;
                covariance.noalias() += d * d.transpose();
            }
            const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eigen(covariance);
            const Eigen::Vector3d& spread = eigen.eigenvalues(); // ascending
            // The middle spread must stand out from zero against the largest, or the points lie on
            // a line and any normal across it would fit. Writing the test as !(a > b) also rejects
            // a NaN.
            if (eigen.info() != Eigen::Success || !(spread[1] > 1e-12 * spread[2]) || spread[0] > kFlatness * spread[1])
                continue;
            // The eigenvector of the smallest spread is the plane's normal. Its sign is arbitrary,
            // which does no harm: the residual and its gradient change sign together, and both J^T
            // J and J^T r stay the same.
            n.col(static_cast<Eigen::Index>(l)) = eigen.eigenvectors().col(0).cast<float>().normalized();
        }
    }
}

// Takes the point from its own view to the common frame and from there, through the inverse pose,
// into the matched view's frame, where the tree, the matched points and the normals live.
Eigen::Vector3d ICPBundleOptimizer::matchedViewPoint(const Measurement& ms) const
{
    const Eigen::Matrix4d& inv = inversePoses[static_cast<std::size_t>(ms.neighbourView)];
    return inv.topLeftCorner<3, 3>() * worldPoint(ms.view, ms.point) + inv.block<3, 1>(0, 3);
}

bool ICPBundleOptimizer::normalAt(const Measurement& ms, Eigen::Vector3d& normal) const
{
    if (ms.match < 0)
        return false;
    const Eigen::Matrix3Xf& n = normals[static_cast<std::size_t>(ms.neighbourView)];
    // A view without normals has zero columns, so this test also covers a match into such a view.
    if (ms.match >= n.cols())
        return false;
    normal = n.col(ms.match).cast<double>();
    return !normal.isZero();
}

// The result is the signed distance of the point from the plane through its match. Sliding along
// the plane costs nothing, which lets two samplings of one surface shift until they agree. On
// false r is 0, and the caller has to fall back on the point distance.
bool ICPBundleOptimizer::planeResidual(const Measurement& ms, double& r) const
{
    r = 0.0;
    if (ms.match < 0)
        return false;
    Eigen::Vector3d normal;
    if (!normalAt(ms, normal))
        return false;
    r = normal.dot(matchedViewPoint(ms) - points[static_cast<std::size_t>(ms.neighbourView)].col(ms.match));
    return true;
}

// worldPoint reads this copy and not poses, so every write to a pose must be followed by this
// call. The inverse pose is a separate cache that the writers renew themselves.
void ICPBundleOptimizer::cachePose(int v)
{
    forwardPoses[static_cast<std::size_t>(v)] = poses[static_cast<std::size_t>(v)];
}

Eigen::Vector3d ICPBundleOptimizer::worldPoint(int v, int l) const
{
    const Eigen::Matrix4d& T = forwardPoses[static_cast<std::size_t>(v)];
    return T.topLeftCorner<3, 3>() * points[static_cast<std::size_t>(v)].col(l) + T.block<3, 1>(0, 3);
}

// Uses the formula whose divisor is largest, to avoid dividing by a component near zero. The
// identity has trace 3, so c = 2 and qw = 1. A half turn about x, diag(1, -1, -1), has trace -1
// and takes the second branch: c = sqrt(4) = 2 and qx = 1, where a division by qw would be a
// division by 0. The result is laid out as qx, qy, qz, qw and then the translation.
Eigen::VectorXd ICPBundleOptimizer::poseFromMatrix(const Eigen::MatrixXd& m) const
{
    Eigen::VectorXd q(7);
    q << 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0;
    VESK_CHECK(m.rows() == 4 && m.cols() == 4, q, "Invalid RT Matrix");
    double qx, qy, qz, qw;
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0) {
        const double c = std::sqrt(1.0 + trace);
        qw = c / 2.0;
        qx = (m(1, 2) - m(2, 1)) / (4.0 * qw);
        qy = (m(2, 0) - m(0, 2)) / (4.0 * qw);
        qz = (m(0, 1) - m(1, 0)) / (4.0 * qw);
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const double c = std::sqrt(1.0 + m(0, 0) - m(1, 1) - m(2, 2));
        qx = c / 2.0;
        qy = (m(1, 0) + m(0, 1)) / (4.0 * qx);
        qz = (m(2, 0) + m(0, 2)) / (4.0 * qx);
        qw = (m(1, 2) - m(2, 1)) / (4.0 * qx);
    } else if (m(1, 1) > m(2, 2)) {
        const double c = std::sqrt(1.0 - m(0, 0) + m(1, 1) - m(2, 2));
        qy = c / 2.0;
        qx = (m(1, 0) + m(0, 1)) / (4.0 * qy);
        qz = (m(2, 1) + m(1, 2)) / (4.0 * qy);
        qw = (m(2, 0) - m(0, 2)) / (4.0 * qy);
    } else {
        const double c = std::sqrt(1.0 - m(0, 0) - m(1, 1) + m(2, 2));
        qz = c / 2.0;
        qx = (m(2, 0) + m(0, 2)) / (4.0 * qz);
        qy = (m(2, 1) + m(1, 2)) / (4.0 * qz);
        qw = (m(0, 1) - m(1, 0)) / (4.0 * qz);
    }
    q << qx, qy, qz, qw, m(0, 3), m(1, 3), m(2, 3);
    return q;
}

Eigen::Matrix3d ICPBundleOptimizer::rotationOf(const Eigen::VectorXd& q, bool normalised) const
{
    Eigen::Matrix3d M = unnormalised(q[0], q[1], q[2], q[3]);
    // Dividing by the squared length and not the length is right because the entries of M are
    // quadratic in q.
    if (normalised)
        M /= q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    return M;
}

Eigen::MatrixXd ICPBundleOptimizer::matrixFromPose(const Eigen::VectorXd& q) const
{
    Eigen::MatrixXd m = Eigen::MatrixXd::Identity(4, 4);
    VESK_CHECK(q.size() == 7, m, "Invalid Quaternion");
    // In Unnormalised mode the block keeps the factor of the quaternion's squared length, so the
    // pose may scale as well as turn.
    m.topLeftCorner(3, 3) = rotationOf(q, mode != Mode::Unnormalised);
    m(0, 3) = q[4];
    m(1, 3) = q[5];
    m(2, 3) = q[6];
    return m;
}

// The match is cleared first, so the search starts without an earlier match, and the bound is
// practically infinite. The result is the plain distance to the nearest point of view k.
double ICPBundleOptimizer::findCorrespondence(int i, int l, int k, std::int32_t& match) const
{
    match = -1;
    return nearestWithin({i, l, k, -1}, std::numeric_limits<double>::max(), match);
}

// The bound and the tree's distance are squared, the returned value is not. The incoming value of
// match, the one from the previous search, is handed on to the search before it is overwritten.
// Without a point inside the bound match becomes negative and the result is 0, so a caller must
// look at match and not at the distance.
double ICPBundleOptimizer::nearestWithin(const Measurement& ms, double bound, std::int32_t& match) const
{
    const Eigen::Matrix4d& inv = inversePoses[static_cast<std::size_t>(ms.neighbourView)];
    const Eigen::Vector3d Y =
        inv.topLeftCorner<3, 3>() * worldPoint(ms.view, ms.point) + inv.block<3, 1>(0, 3);
    const VeskCore::NFKdTree<double, 3>& tree = trees[static_cast<std::size_t>(ms.neighbourView)]->tree;
    double distance = 0.0;
    match = static_cast<std::int32_t>(VeskCore::nearestWithin(tree, Y.data(), bound, match, distance));
    return match < 0 ? 0.0 : std::sqrt(distance);
}

// The gradient is taken by the point's position in the matched view's frame, not in the common
// one; jacobianRow turns it. An unmatched measurement gives zeros and so a zero row.
void ICPBundleOptimizer::distanceGradient(int m, double& gx, double& gy, double& gz) const
{
    gx = gy = gz = 0.0;
    const Measurement& ms = measurements[static_cast<std::size_t>(m)];
    if (ms.match < 0)
        return;
    double g[3];
    Eigen::Vector3d normal;
    if (normalAt(ms, normal)) {
        // The plane residual is normal . (Y - q), whose gradient by Y is the normal itself.
        for (int a = 0; a < 3; ++a)
            g[a] = normal[a];
    } else {
        const Eigen::Vector3d Y = matchedViewPoint(ms);
        const Eigen::Vector3d q = points[static_cast<std::size_t>(ms.neighbourView)].col(ms.match);
        // Without a normal the residual is the distance |q - Y|, differentiated by central
        // differences. Where Y coincides with q both sides are equal and the gradient is 0, where
        // the closed form (Y - q) / |Y - q| would divide by zero.
        const double h = 1e-4;
        for (int a = 0; a < 3; ++a) {
            Eigen::Vector3d e = Eigen::Vector3d::Zero();
            e[a] = h;
            g[a] = ((q - (Y + e)).norm() - (q - (Y - e)).norm()) / (2.0 * h);
        }
    }
    // The component along the held axis is removed from the gradient alone; the residual keeps its
    // full value.
    if (mode == Mode::FixedUpX)
        g[0] = 0.0;
    else if (mode == Mode::FixedUpY)
        g[1] = 0.0;
    else if (mode == Mode::FixedUpZ)
        g[2] = 0.0;
    gx = g[0];
    gy = g[1];
    gz = g[2];
}

// The steps build on each other: find or remeasure the matches, drop those that are too far or
// stand out, replace distances by plane residuals, then drop plain matches where planar ones
// suffice. Dropped matches get residual 0 and match -1. Even with updateMatches false the matches
// can change, because the dropping rules still run.
double ICPBundleOptimizer::computeResiduals(Eigen::VectorXd& r, bool updateMatches)
{
    r = Eigen::VectorXd::Zero(measurementCount);
    const int n = static_cast<int>(measurements.size());
    // With a distance limit, matches past it are dropped below: the search
    // need not look farther.
    const double bound =
        maxDistance > 0.0 ? maxDistance * maxDistance * (1.0 + 1e-9) : std::numeric_limits<double>::max();
#pragma omp parallel for schedule(dynamic, 1024) if (updateMatches && n > 20000)
    for (int m = 0; m < n; ++m) {
        // Each pass touches only its own measurement and its own residual. The bound is slightly
        // wider than the limit so that rounding in the squares cannot lose a match lying right at
        // it; the comparison with maxDistance below decides.
        Measurement& ms = measurements[static_cast<std::size_t>(m)];
        if (updateMatches) {
            r[m] = nearestWithin(ms, bound, ms.match);
        } else if (ms.match != -1) {
            r[m] = (worldPoint(ms.neighbourView, ms.match) - worldPoint(ms.view, ms.point)).norm();
        }
        if (maxDistance > 0.0 && r[m] > maxDistance) {
            r[m] = 0.0;
            ms.match = -1;
        }
    }
    // Without a distance limit the outliers are found per view pair, since pairs may fit very
    // differently. This must come before the plane residuals are filled in: those are signed and
    // smaller, and the rule is meant for distances.
    if (maxDistance <= 0.0 && !poses.empty()) {
        std::vector<double> values;
        std::vector<std::uint32_t> outliers;
        for (const auto& seg : segments) {
            values.assign(r.data() + seg.first, r.data() + seg.first + seg.second);
            outliers.clear();
            VeskCore::CvUtils::madOutliers(values, 3.5, &outliers, 2.220446049250313e-16);
            // Dropping is skipped when it would leave fewer than four matches. In a segment of 100
            // up to 96 outliers are removed; with 97 the segment stays as it is.
            if (static_cast<int>(outliers.size()) < seg.second - 3)
                for (std::uint32_t o : outliers) {
                    r[seg.first + static_cast<int>(o)] = 0.0;
                    measurements[static_cast<std::size_t>(seg.first) + o].match = -1;
                }
        }
    }
    // The kept matches are chosen by distance, then measured along the
    // normal where the match has one; beyond the matched view's edge (farther
    // from the match along its plane than kEdgeShare of the distance limit)
    // the extrapolated plane is no surface and the match is dropped. A match
    // without a normal is measured by its distance only in a pair with too
    // few planar matches to fix a pose: that distance never falls below the
    // sampling's gaps and pulls the views together.
    const double edge = maxDistance > 0.0 ? kEdgeShare * maxDistance : std::numeric_limits<double>::infinity();
    // One char per measurement and not vector<bool>, whose packed bits would make neighbouring
    // writes from different threads collide.
    std::vector<char> planar(static_cast<std::size_t>(n), 0);
#pragma omp parallel for schedule(static) if (n > 20000)
    for (int m = 0; m < n; ++m) {
        Measurement& ms = measurements[static_cast<std::size_t>(m)];
        double plane = 0.0;
        if (!planeResidual(ms, plane))
            continue;
        const Eigen::Vector3d d =
            matchedViewPoint(ms) - points[static_cast<std::size_t>(ms.neighbourView)].col(ms.match);
        const Eigen::Vector3d normal = normals[static_cast<std::size_t>(ms.neighbourView)].col(ms.match).cast<double>();
        // Subtracting the part along the normal leaves the offset within the plane. With a limit
        // of 0.3 a match 0.1 or less away along the plane is kept; without a limit edge is
        // infinite and this test drops nothing.
        if ((d - plane * normal).norm() > edge) {
            r[m] = 0.0;
            ms.match = -1;
            continue;
        }
        r[m] = plane;
        planar[static_cast<std::size_t>(m)] = 1;
    }
    for (const auto& seg : segments) {
        int planes = 0;
        for (int m = seg.first; m < seg.first + seg.second; ++m)
            planes += planar[static_cast<std::size_t>(m)];
        // A pair with 60 planar and 200 plain matches keeps the 60, one with 40 planar and 200
        // plain keeps all 240.
        if (planes < kPlanarMatchesEnough)
            continue;
        for (int m = seg.first; m < seg.first + seg.second; ++m)
            if (!planar[static_cast<std::size_t>(m)] && measurements[static_cast<std::size_t>(m)].match >= 0) {
                r[m] = 0.0;
                measurements[static_cast<std::size_t>(m)].match = -1;
            }
    }
    // The root mean square over the kept matches, the quantity the steps
    // minimise: charging a dropped match the distance limit would favour
    // poses that overlap more than the truth does.
    double sum = 0.0;
    int matched = 0;
    for (int m = 0; m < n; ++m)
        if (measurements[static_cast<std::size_t>(m)].match != -1) {
            sum += r[m] * r[m];
            ++matched;
        }
    // With nothing matched there is no mean to take. Returning the limit keeps a pose that has
    // lost all contact from looking like a perfect fit with error 0.
    if (matched == 0 && maxDistance > 0.0)
        return maxDistance;
    return std::sqrt(sum / matched);
}

int ICPBundleOptimizer::adjustedViews() const
{
    int adjusted = 0;
    for (short b : blockIndex)
        if (b >= 0)
            ++adjusted;
    return adjusted;
}

// What the rows of one view pair share: the rotation derivatives of both
// views and their blocks (bk < 0 when the neighbour is not adjusted).
struct ICPBundleOptimizer::PairFrame {
    Eigen::Matrix3d dRi[4], dRk[4];
    // Rk comes from the normalised quaternion, poseRk from the pose matrix in use. Once
    // applyUpdate has written a pose in Unnormalised mode, poseRk is Rk times the quaternion's
    // squared length.
    Eigen::Matrix3d Rk, poseRk;
    Eigen::Vector3d tk;
    int i = 0, bi = -1, bk = -1;
};

void ICPBundleOptimizer::pairFrame(const std::pair<int, int>& segment, PairFrame& f) const
{
    const Measurement& first = measurements[static_cast<std::size_t>(segment.first)];
    f.i = static_cast<int>(first.view);
    const int k = static_cast<int>(first.neighbourView);
    const Eigen::VectorXd& qi = poseVectors[static_cast<std::size_t>(f.i)];
    const Eigen::VectorXd& qk = poseVectors[static_cast<std::size_t>(k)];
    // Derivatives of the normalised rotations of views i and k.
    Eigen::Matrix3d dM[4];
    const double si = qi.head<4>().squaredNorm();
    const double sk = qk.head<4>().squaredNorm();
    const Eigen::Matrix3d Mi = unnormalised(qi[0], qi[1], qi[2], qi[3]);
    const Eigen::Matrix3d Mk = unnormalised(qk[0], qk[1], qk[2], qk[3]);
    rotationDerivatives(qi[0], qi[1], qi[2], qi[3], dM);
    // The quotient rule for M / s with s = |q|^2, whose derivative by q[c] is 2 q[c]. At the
    // identity quaternion the one by qw is (2 I * 1 - I * 2) / 1 = 0: lengthening the quaternion
    // does not turn the view.
    for (int c = 0; c < 4; ++c)
        f.dRi[c] = (dM[c] * si - Mi * (2.0 * qi[c])) / (si * si);
    rotationDerivatives(qk[0], qk[1], qk[2], qk[3], dM);
    for (int c = 0; c < 4; ++c)
        f.dRk[c] = (dM[c] * sk - Mk * (2.0 * qk[c])) / (sk * sk);
    f.Rk = Mk / sk;
    f.poseRk = poses[static_cast<std::size_t>(k)].topLeftCorner<3, 3>();
    f.tk = qk.segment<3>(4);
    f.bi = blockIndex[static_cast<std::size_t>(f.i)];
    f.bk = blockIndex[static_cast<std::size_t>(k)];
}

// Row m of the Jacobian: values[0..6] belong to the columns of block bi,
// values[7..13] to those of block bk (when bk >= 0).
void ICPBundleOptimizer::jacobianRow(const PairFrame& f, int m, double values[14]) const
{
    const Measurement& ms = measurements[static_cast<std::size_t>(m)];
    Eigen::Vector3d g;
    distanceGradient(m, g[0], g[1], g[2]);
    const Eigen::Vector3d G = f.poseRk * g; // gradient by the common-frame point
    const Eigen::Vector3d p = points[static_cast<std::size_t>(f.i)].col(ms.point);
    for (int c = 0; c < 4; ++c)
        values[c] = G.dot(f.dRi[c] * p);
    for (int c = 0; c < 3; ++c)
        values[4 + c] = G[c];
    if (f.bk < 0)
        return;
    const Eigen::Vector3d X = worldPoint(f.i, ms.point);
    for (int c = 0; c < 4; ++c)
        values[7 + c] = g.dot(f.dRk[c].transpose() * (X - f.tk));
    const Eigen::Vector3d dt = -(f.Rk * g); // g . (-R_k^T e_c)
    for (int c = 0; c < 3; ++c)
        values[11 + c] = dt[c];
}

// Writes the rows out as a sparse matrix with one row per measurement, so row numbers match those
// of the residual vector. Unmatched measurements keep their row, filled with zeros.
void ICPBundleOptimizer::computeJacobian(Eigen::SparseMatrix<double>& J)
{
    const int adjusted = adjustedViews();
    std::vector<Eigen::Triplet<double>> triplets;
    // The cast comes before the product so that 14 entries per measurement cannot overflow an int.
    triplets.reserve(static_cast<std::size_t>(measurementCount) * 14);
    PairFrame f;
    double values[14];
    for (const auto& seg : segments) {
        pairFrame(seg, f);
        for (int m = seg.first; m < seg.first + seg.second; ++m) {
            jacobianRow(f, m, values);
            for (int c = 0; c < 7; ++c)
                triplets.emplace_back(m, 7 * f.bi + c, values[c]);
            if (f.bk >= 0)
                for (int c = 0; c < 7; ++c)
                    triplets.emplace_back(m, 7 * f.bk + c, values[7 + c]);
        }
    }
    J.resize(measurementCount, 7 * adjusted);
    J.setFromTriplets(triplets.begin(), triplets.end());
}

// Sums J^T J and -J^T r directly from the rows without storing J. The residuals have to come from
// the current poses and matches, since the rows are computed from those. N is dense and symmetric,
// with 7 rows per adjusted view, so the solution is the step to add to the parameters.
void ICPBundleOptimizer::normalEquations(const Eigen::VectorXd& r, Eigen::MatrixXd& N, Eigen::VectorXd& g) const
{
    const int n = 7 * adjustedViews();
    N = Eigen::MatrixXd::Zero(n, n);
    g = Eigen::VectorXd::Zero(n);
    PairFrame f;
    for (const auto& seg : segments) {
        pairFrame(seg, f);
        // The pair's rows touch blocks bi and bk only: their 14 x 14 share
        // (of J^T J and of -J^T r) is summed over fixed chunks side by side,
        // then chunk by chunk in order, the same with any thread count.
        const int width = f.bk >= 0 ? 14 : 7;
        // Rounded up: 10000 measurements make three chunks, the last with 1808.
        const int chunks = (seg.second + kSumChunk - 1) / kSumChunk;
        std::vector<Eigen::Matrix<double, 14, 14>> chunkN(static_cast<std::size_t>(chunks));
        std::vector<Eigen::Matrix<double, 14, 1>> chunkG(static_cast<std::size_t>(chunks));
#pragma omp parallel for schedule(dynamic, 1) if (chunks > 4)
        for (int c = 0; c < chunks; ++c) {
            Eigen::Matrix<double, 14, 14> localN = Eigen::Matrix<double, 14, 14>::Zero();
            Eigen::Matrix<double, 14, 1> localG = Eigen::Matrix<double, 14, 1>::Zero();
            // Without block bk the last 7 entries stay 0.
            Eigen::Matrix<double, 14, 1> row = Eigen::Matrix<double, 14, 1>::Zero();
            const int end = std::min(seg.first + seg.second, seg.first + (c + 1) * kSumChunk);
            for (int m = seg.first + c * kSumChunk; m < end; ++m) {
                if (measurements[static_cast<std::size_t>(m)].match < 0)
                    continue; // a zero row
                jacobianRow(f, m, row.data());
                localN.noalias() += row * row.transpose();
                localG -= r[m] * row;
            }
            chunkN[static_cast<std::size_t>(c)] = localN;
            chunkG[static_cast<std::size_t>(c)] = localG;
        }
        Eigen::Matrix<double, 14, 14> pairN = Eigen::Matrix<double, 14, 14>::Zero();
        Eigen::Matrix<double, 14, 1> pairG = Eigen::Matrix<double, 14, 1>::Zero();
        for (int c = 0; c < chunks; ++c) {
            pairN += chunkN[static_cast<std::size_t>(c)];
            pairG += chunkG[static_cast<std::size_t>(c)];
        }
        // Without a neighbour block at[1] is negative, but width / 7 is then 1 and the loops never
        // reach it.
        const int at[2] = {7 * f.bi, 7 * f.bk};
        for (int a = 0; a < width / 7; ++a) {
            g.segment<7>(at[a]) += pairG.segment<7>(7 * a);
            for (int b = 0; b < width / 7; ++b)
                N.block<7, 7>(at[a], at[b]) += pairN.block<7, 7>(7 * a, 7 * b);
        }
    }
}

// Steps are added to the raw parameters and the quaternion is brought back to unit length
// afterwards, except in Unnormalised mode. Pose, inverse and forward cache are then rebuilt from
// it, so the three agree when the next residuals are computed.
void ICPBundleOptimizer::applyUpdate(const Eigen::VectorXd& step)
{
    int index = 0;
    for (int v = 0; v < static_cast<int>(poses.size()); ++v) {
        if (blockIndex[static_cast<std::size_t>(v)] < 0)
            continue;
        Eigen::VectorXd& q = poseVectors[static_cast<std::size_t>(v)];
        // The running index works because held views are skipped and blocks are numbered in view
        // order; the first adjusted view takes entries 0 to 6, the next 7 to 13.
        for (int c = 0; c < 7; ++c)
            q[c] += step[index++];
        if (mode != Mode::Unnormalised) {
            q.head<4>() /= q.head<4>().norm();
        } else if (verbose) {
            VeskCore::logLine("Quaternion ", v, " squared norm: ", q.head<4>().squaredNorm());
        }
        poses[static_cast<std::size_t>(v)] = matrixFromPose(q);
        const Eigen::Matrix4d pose = poses[static_cast<std::size_t>(v)];
        // A general inverse and not the transposed rotation, because the upper block may carry a
        // scale.
        inversePoses[static_cast<std::size_t>(v)] = pose.inverse();
        cachePose(v);
    }
}

// The matches belong to the state as much as the poses do, since evaluating a trial searches them
// anew. The residual vector is not saved here: a trial writes its residuals to a buffer of its
// own.
void ICPBundleOptimizer::saveState()
{
    savedPoses = poses;
    savedInversePoses = inversePoses;
    savedPoseVectors = poseVectors;
    savedMatches.resize(measurements.size());
    for (std::size_t m = 0; m < measurements.size(); ++m)
        savedMatches[m] = measurements[m].match;
}

void ICPBundleOptimizer::restoreState()
{
    poses = savedPoses;
    inversePoses = savedInversePoses;
    poseVectors = savedPoseVectors;
    // The forward poses are not saved but derived again from the restored poses.
    for (int v = 0; v < static_cast<int>(poses.size()); ++v)
        cachePose(v);
    for (std::size_t m = 0; m < measurements.size(); ++m)
        measurements[m].match = savedMatches[m];
}

// Adds up the lengths of the adjusted views' parameter vectors rather than taking the length of
// all of them together. Two views with unit quaternions at the origin give 2.
double ICPBundleOptimizer::getParameterNorm()
{
    double sum = 0.0;
    for (std::size_t v = 0; v < poseVectors.size(); ++v)
        if (blockIndex[v] >= 0)
            sum += poseVectors[v].norm();
    return sum;
}

// Judges how firmly the current matches hold one view while its neighbours stay put. An invalid
// object or a view out of range gives the default result, and the firmness keeps its default when
// there are too few planes or no extent.
ICPBundleOptimizer::ViewFit ICPBundleOptimizer::viewFit(int v) const
{
    ViewFit fit;
    if (!valid || v < 0 || v >= static_cast<int>(points.size()))
        return fit;
    const int n = static_cast<int>(points[static_cast<std::size_t>(v)].cols());
    fit.points = n;
    std::vector<char> matched(static_cast<std::size_t>(n), 0);
    std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> planes; // point, normal
    double sum = 0.0;
    int residuals = 0;
    for (const auto& seg : segments) {
        if (measurements[static_cast<std::size_t>(seg.first)].view != v)
            continue;
        for (int m = seg.first; m < seg.first + seg.second; ++m) {
            const Measurement& ms = measurements[static_cast<std::size_t>(m)];
            if (ms.match < 0)
                continue;
            // Points are marked here and counted later, so a point matched in two neighbours
            // counts once in fit.matched but contributes two residuals to the root mean square.
            matched[static_cast<std::size_t>(ms.point)] = 1;
            double r = 0.0;
            Eigen::Vector3d normal;
            if (planeResidual(ms, r) && normalAt(ms, normal))
                planes.emplace_back(worldPoint(v, ms.point),
                                    forwardPoses[static_cast<std::size_t>(ms.neighbourView)].topLeftCorner<3, 3>() *
                                        normal);
            else
                r = (worldPoint(ms.neighbourView, ms.match) - worldPoint(v, ms.point)).norm();
            sum += r * r;
            ++residuals;
        }
    }
    fit.matched = static_cast<int>(std::count(matched.begin(), matched.end(), 1));
    fit.residual = residuals ? std::sqrt(sum / residuals) : 0.0;
    // Six parameters need at least six rows; fewer would leave a direction free whatever their
    // normals.
    if (planes.size() < 6)
        return fit;
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    for (const auto& p : planes)
        c += p.first;
    c /= static_cast<double>(planes.size());
    double spread = 0.0;
    for (const auto& p : planes)
        spread += (p.first - c).squaredNorm();
    // The root mean square distance from the centre is the unit of length. Dividing the turning
    // part by it makes turns and shifts comparable and the firmness independent of the cloud's
    // scale.
    const double L = std::sqrt(spread / static_cast<double>(planes.size()));
    if (!(L > 0.0))
        return fit;
    Eigen::Matrix<double, 6, 6> H = Eigen::Matrix<double, 6, 6>::Zero();
    for (const auto& p : planes) {
        Eigen::Matrix<double, 6, 1> row;
        // How far the residual changes for a small turn about the centre and for a shift. On a
        // flat patch with all normals along z, shifts along x and y and the turn about z change
        // nothing, so the smallest eigenvalue is 0.
        row << (p.first - c).cross(p.second) / L, p.second;
        H.noalias() += row * row.transpose();
    }
    H /= static_cast<double>(planes.size());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> eigen(H);
    if (eigen.info() != Eigen::Success)
        return fit;
    // The smallest eigenvalue is that of the motion the matches resist least. Rounding can push it
    // just below zero, hence the clamp.
    fit.firmness = std::max(0.0, eigen.eigenvalues()[0]);
    const Eigen::Matrix<double, 6, 1> weakest = eigen.eigenvectors().col(0);
    fit.weakestTurns = weakest.head<3>().squaredNorm() > weakest.tail<3>().squaredNorm();
    return fit;
}

// Estimates for each adjusted view the covariance of a small turn about its centroid and a shift,
// in that order. It inverts the information of the planar matches, then measures how much the
// solution really scatters by leaving out one cell of space at a time. The matches must belong to
// the current poses. Views that the matches do not determine come back with determined false but
// keep their centre.
std::vector<ICPBundleOptimizer::PoseDeviation> ICPBundleOptimizer::poseDeviations(double cell) const
{
    const int views = static_cast<int>(points.size());
    std::vector<PoseDeviation> out(static_cast<std::size_t>(views));
    const int adjusted = adjustedViews();
    if (!valid || adjusted == 0 || !(cell > 0.0))
        return out;
    for (int v = 0; v < views; ++v) {
        const Eigen::MatrixXd& p = points[static_cast<std::size_t>(v)];
        const Eigen::Matrix4d& T = forwardPoses[static_cast<std::size_t>(v)];
        // The centroid in the common frame is the turning centre. Turning about it, and not about
        // a distant origin, keeps a turn from looking like a large shift. deviationOf reads it
        // later, so it has to be set first.
        out[static_cast<std::size_t>(v)].centre =
            T.topLeftCorner<3, 3>() * Eigen::Vector3d(p.rowwise().mean()) + T.block<3, 1>(0, 3);
    }
    // The row of a match with a normal: the derivative of r = n . (X - Y)
    // by view i's motion, ((X - c_i) x n, n), and by view k's,
    // -((Y - c_k) x n, n).
    const int fixedAxis = mode == Mode::FixedUpX ? 0 : mode == Mode::FixedUpY ? 1 : mode == Mode::FixedUpZ ? 2 : -1;
    const auto rowOf = [&](int m, double& r, Eigen::Matrix<double, 12, 1>& a) {
        const Measurement& ms = measurements[static_cast<std::size_t>(m)];
        if (!planeResidual(ms, r))
            return false;
        Eigen::Vector3d g;
        distanceGradient(m, g[0], g[1], g[2]);
        const Eigen::Vector3d n = forwardPoses[static_cast<std::size_t>(ms.neighbourView)].topLeftCorner<3, 3>() * g;
        const Eigen::Vector3d X = worldPoint(ms.view, ms.point), Y = worldPoint(ms.neighbourView, ms.match);
        a.head<3>() = (X - out[static_cast<std::size_t>(ms.view)].centre).cross(n);
        a.segment<3>(3) = n;
        a.segment<3>(6) = -(Y - out[static_cast<std::size_t>(ms.neighbourView)].centre).cross(n);
        a.tail<3>() = -n;
        return true;
    };
    const int size = 6 * adjusted;
    const auto blockOf = [this](int view) { return static_cast<int>(blockIndex[static_cast<std::size_t>(view)]); };
    const auto blocks = [&](int m, int at[2]) {
        const Measurement& ms = measurements[static_cast<std::size_t>(m)];
        at[0] = 6 * blockOf(ms.view);
        at[1] = blockOf(ms.neighbourView) >= 0 ? 6 * blockOf(ms.neighbourView) : -1;
    };
    // The information matrix and the gradient; each match's cell in the
    // common frame (three cell indices from the lowest corner of all views,
    // 16 bits each) for the scores: the matches of different views at one
    // place measure the same patch of surface, so their residuals are
    // correlated as those of one view are.
    Eigen::MatrixXd H = Eigen::MatrixXd::Zero(size, size);
    Eigen::VectorXd g = Eigen::VectorXd::Zero(size);
    // The lowest corner over all views, not only the matched points, makes the offsets from it
    // non-negative up to rounding, as the unsigned cell indices need.
    Eigen::Vector3d corner = Eigen::Vector3d::Constant(std::numeric_limits<double>::max());
    for (int v = 0; v < views; ++v) {
        const Eigen::Matrix4d& T = forwardPoses[static_cast<std::size_t>(v)];
        const Eigen::MatrixXd world =
            (T.topLeftCorner<3, 3>() * points[static_cast<std::size_t>(v)]).colwise() + T.block<3, 1>(0, 3);
        corner = corner.cwiseMin(world.rowwise().minCoeff());
    }
    // Only matches for which rowOf succeeds are listed, which is why scatter may call rowOf again
    // without testing its result.
    std::vector<std::int32_t> rows; // the matches with a normal
    double r = 0.0;
    Eigen::Matrix<double, 12, 1> a;
    for (const auto& seg : segments)
        for (int m = seg.first; m < seg.first + seg.second; ++m) {
            if (!rowOf(m, r, a))
                continue;
            int at[2];
            blocks(m, at);
            for (int x = 0; x < 2; ++x) {
                if (at[x] < 0)
                    continue;
                g.segment<6>(at[x]) += r * a.segment<6>(6 * x);
                for (int y = 0; y < 2; ++y)
                    if (at[y] >= 0)
                        H.block<6, 6>(at[x], at[y]).noalias() += a.segment<6>(6 * x) * a.segment<6>(6 * y).transpose();
            }
            rows.push_back(m);
        }
    // A held up axis is no parameter.
    std::vector<char> free(static_cast<std::size_t>(size), 1);
    if (fixedAxis >= 0)
        for (int b = 0; b < adjusted; ++b)
            free[static_cast<std::size_t>(6 * b + 3 + fixedAxis)] = 0;
    // H^+ through the eigenvectors of H scaled to a unit diagonal; a
    // direction with no information leaves the views it moves free.
    Eigen::VectorXd D = Eigen::VectorXd::Zero(size);
    // Turns and shifts have different units. Scaling the diagonal to 1 puts them on one footing,
    // so that one relative threshold can tell a weak direction from an empty one.
    for (int j = 0; j < size; ++j)
        D[j] = free[static_cast<std::size_t>(j)] && H(j, j) > 0.0 ? 1.0 / std::sqrt(H(j, j)) : 0.0;
    const Eigen::MatrixXd scaled = D.asDiagonal() * H * D.asDiagonal();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(scaled);
    if (eigen.info() != Eigen::Success)
        return out;
    const Eigen::VectorXd& lambda = eigen.eigenvalues();
    const double largest = lambda.size() ? lambda.maxCoeff() : 0.0;
    std::vector<char> undetermined(static_cast<std::size_t>(adjusted), 0);
    for (int j = 0; j < size; ++j)
        if (free[static_cast<std::size_t>(j)] && !(D[j] > 0.0))
            undetermined[static_cast<std::size_t>(j / 6)] = 1;
    Eigen::VectorXd inverse = Eigen::VectorXd::Zero(size);
    for (int e = 0; e < size; ++e) {
        if (lambda[e] > 1e-12 * largest) {
            inverse[e] = 1.0 / lambda[e];
            continue;
        }
        for (int b = 0; b < adjusted; ++b)
            if (eigen.eigenvectors().col(e).segment<6>(6 * b).squaredNorm() > 1e-6)
                undetermined[static_cast<std::size_t>(b)] = 1;
    }
    // The scaling is applied again on both sides, which returns the inverse to the units of H.
    const Eigen::MatrixXd P =
        D.asDiagonal() * eigen.eigenvectors() * inverse.asDiagonal() * eigen.eigenvectors().transpose() * D.asDiagonal();
    // The scatter of the scores over the cells, each cell's score first
    // freed of its own pull on the solution: w = (I - K P_c)^-1 s, K the
    // cell's information and P_c the block of H^+ over the views it touches,
    // so that P w is the solution's shift when the cell is left out (the
    // delete-one-cell jackknife). A cell that holds much of a view's
    // information has a large pull, which the raw scores understate.
    // How far the residuals are correlated is not known beforehand: the
    // scatter is taken over cells of 1, 2 and 4 times the given side and
    // each view keeps the widest deviations (the scatter grows with the side
    // until the cells are larger than the correlation), from a side that
    // leaves the view more than six cells: fewer cannot show the scatter of
    // six parameters.
    const Eigen::VectorXd step = P * g;
    const auto scatter = [&](double side, Eigen::MatrixXd& M, std::vector<int>& cells, std::vector<char>& cut) {
        std::vector<std::pair<std::uint64_t, std::int32_t>> keys;
        keys.reserve(rows.size());
        for (const std::int32_t m : rows) {
            const Measurement& ms = measurements[static_cast<std::size_t>(m)];
            const Eigen::Vector3d local = (worldPoint(ms.view, ms.point) - corner) / side;
            std::uint64_t key = 0;
            // With a side of 0.5 an offset of (1.2, 0.3, 2.6) has the indices 2, 0 and 5 and the
            // key 2 * 2^32 + 5. Indices past 65535 are held there and would share a cell rather
            // than wrap into another one.
            for (int c = 0; c < 3; ++c)
                key = (key << 16) | (static_cast<std::uint64_t>(std::min(local[c], 65535.0)) & 0xFFFF);
            keys.emplace_back(key, m);
        }
        // Sorting brings the matches of a cell together. Ties are ordered by measurement index, so
        // the sums are formed in the same order each time.
        std::sort(keys.begin(), keys.end());
        M = Eigen::MatrixXd::Zero(size, size);
        cells.assign(static_cast<std::size_t>(adjusted), 0);
        cut.assign(static_cast<std::size_t>(adjusted), 0);
        std::vector<int> touched;
        for (std::size_t first = 0; first < keys.size();) {
            std::size_t end = first;
            for (; end < keys.size() && keys[end].first == keys[first].first; ++end) {
                int at[2];
                blocks(keys[end].second, at);
                // Collects the views whose blocks the cell affects, so that the small system below
                // has only six rows for each of them and not the size of the whole problem.
                for (int x = 0; x < 2; ++x)
                    if (at[x] >= 0 && std::find(touched.begin(), touched.end(), at[x]) == touched.end())
                        touched.push_back(at[x]);
            }
            const int k = 6 * static_cast<int>(touched.size());
            const auto slot = [&](int block) {
                return 6 * static_cast<int>(std::find(touched.begin(), touched.end(), block) - touched.begin());
            };
            Eigen::VectorXd s = Eigen::VectorXd::Zero(k);
            Eigen::MatrixXd K = Eigen::MatrixXd::Zero(k, k);
            for (std::size_t j = first; j < end; ++j) {
                const int m = keys[j].second;
                rowOf(m, r, a);
                int at[2];
                blocks(m, at);
                for (int x = 0; x < 2; ++x) {
                    if (at[x] < 0)
                        continue;
                    s.segment<6>(slot(at[x])) += r * a.segment<6>(6 * x);
                    for (int y = 0; y < 2; ++y)
                        if (at[y] >= 0)
                            K.block<6, 6>(slot(at[x]), slot(at[y])).noalias() +=
                                a.segment<6>(6 * x) * a.segment<6>(6 * y).transpose();
                }
            }
            Eigen::MatrixXd Pc(k, k);
            for (int x = 0; x < static_cast<int>(touched.size()); ++x)
                for (int y = 0; y < static_cast<int>(touched.size()); ++y)
                    Pc.block<6, 6>(6 * x, 6 * y) = P.block<6, 6>(touched[static_cast<std::size_t>(x)],
                                                                 touched[static_cast<std::size_t>(y)]);
            // For a single parameter with H = 10 and a cell holding K = 5, K P is 0.5 and the
            // score is doubled. When a cell holds all the information of a direction the matrix
            // becomes singular and cannot be solved.
            const Eigen::FullPivLU<Eigen::MatrixXd> lu(Eigen::MatrixXd::Identity(k, k) - K * Pc);
            const Eigen::VectorXd w = lu.isInvertible() ? Eigen::VectorXd(lu.solve(s)) : Eigen::VectorXd();
            const bool sound = w.size() == k && w.allFinite();
            for (int x = 0; x < static_cast<int>(touched.size()); ++x) {
                const int bx = touched[static_cast<std::size_t>(x)];
                ++cells[static_cast<std::size_t>(bx / 6)];
                // Without this cell the view would be free to move.
                if (!sound) {
                    cut[static_cast<std::size_t>(bx / 6)] = 1;
                    continue;
                }
                for (int y = 0; y < static_cast<int>(touched.size()); ++y)
                    M.block<6, 6>(bx, touched[static_cast<std::size_t>(y)]).noalias() +=
                        w.segment<6>(6 * x) * w.segment<6>(6 * y).transpose();
            }
            touched.clear();
            first = end;
        }
    };
    // served: the view has its deviation from some side. A view too small
    // for six cells of the given side takes the largest of a half and a
    // quarter of it that leaves it more than six.
    std::vector<char> served(static_cast<std::size_t>(adjusted), 0);
    const auto deviationsAt = [&](double side, bool onlyUnserved) {
        Eigen::MatrixXd M;
        std::vector<int> cells;
        std::vector<char> cut;
        scatter(side, M, cells, cut);
        const Eigen::MatrixXd C = P * M * P + step * step.transpose();
        for (int v = 0; v < views; ++v) {
            const int b = blockOf(v);
            if (b < 0 || undetermined[static_cast<std::size_t>(b)] ||
                (onlyUnserved && served[static_cast<std::size_t>(b)]))
                continue;
            // More than six cells are required, and none whose removal would free the view. Such a
            // view is passed over at this side and may still be served at another.
            if (cells[static_cast<std::size_t>(b)] <= 6 || cut[static_cast<std::size_t>(b)])
                continue;
            // The scatter of G cells is itself uncertain: a deviation from it
            // is widened by t / 3, t the quantile of Student's t with G - 1
            // degrees of freedom at the normal's 3 sigma, so that three of it
            // cover the error as three of a known deviation would.
            const double widening = studentsWidening(cells[static_cast<std::size_t>(b)] - 1);
            PoseDeviation& d = out[static_cast<std::size_t>(v)];
            // The candidate starts as a copy because deviationOf needs the centre already stored
            // there.
            PoseDeviation candidate = d;
            deviationOf(v, widening * widening * C.block<6, 6>(6 * b, 6 * b), candidate);
            if (!candidate.determined) {
                if (!served[static_cast<std::size_t>(b)])
                    undetermined[static_cast<std::size_t>(b)] = 1;
                continue;
            }
            served[static_cast<std::size_t>(b)] = 1;
            // The displacement decides which covariance is kept, but the turn is the largest seen
            // at any accepted side, so the two need not come from the same one.
            if (!d.determined || candidate.displacement > d.displacement) {
                const double turn = d.determined ? d.turn : 0.0;
                d = candidate;
                d.turn = std::max(d.turn, turn);
            } else {
                d.turn = std::max(d.turn, candidate.turn);
            }
        }
    };
    const auto anyUnserved = [&]() {
        for (int b = 0; b < adjusted; ++b)
            if (!served[static_cast<std::size_t>(b)] && !undetermined[static_cast<std::size_t>(b)])
                return true;
        return false;
    };
    // For a cell of 0.1 the sides are 0.1, 0.2 and 0.4, and then, for views not yet served, 0.05
    // and 0.025. The half side is tried before the quarter, so a view takes the larger of the two
    // that works.
    for (int level = 0; level < 3; ++level)
        deviationsAt(cell * (1 << level), false);
    for (int level = 1; level < 3 && anyUnserved(); ++level)
        deviationsAt(cell / (1 << level), true);
    for (int b = 0; b < adjusted; ++b)
        if (!served[static_cast<std::size_t>(b)])
            undetermined[static_cast<std::size_t>(b)] = 1;
    for (int v = 0; v < views; ++v) {
        const int b = blockOf(v);
        if (b >= 0 && undetermined[static_cast<std::size_t>(b)])
            out[static_cast<std::size_t>(v)] = PoseDeviation{false, out[static_cast<std::size_t>(v)].centre};
    }
    return out;
}

// Reduces a covariance to two lengths of error: the standard deviation of the turn about its least
// certain axis, and the largest one that any point of the view has along its own worst direction.
// The centre in d must be set by the caller.
void ICPBundleOptimizer::deviationOf(int v, const Eigen::Matrix<double, 6, 6>& covariance, PoseDeviation& d) const
{
    d.covariance = covariance;
    d.determined = covariance.allFinite();
    if (!d.determined)
        return;
    const Eigen::Matrix3d turn = covariance.topLeftCorner<3, 3>();
    d.turn = std::sqrt(std::max(
        0.0, Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(turn, Eigen::EigenvaluesOnly).eigenvalues()[2]));
    // A point X moves by w x (X - c) + t = B (w, t), B = (-[X - c]x, I).
    double worst = 0.0;
    const Eigen::MatrixXd& p = points[static_cast<std::size_t>(v)];
    // The worst point is searched because a turn moves distant points farther. A turn deviation of
    // 0.001 moves a point 50 away, at right angles to the axis, by 0.05.
    for (Eigen::Index l = 0; l < p.cols(); ++l) {
        const Eigen::Vector3d e = worldPoint(v, static_cast<int>(l)) - d.centre;
        Eigen::Matrix<double, 3, 6> B;
        B << 0, e.z(), -e.y(), 1, 0, 0, -e.z(), 0, e.x(), 0, 1, 0, e.y(), -e.x(), 0, 0, 0, 1;
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> moved;
        moved.computeDirect(B * covariance * B.transpose(), Eigen::EigenvaluesOnly);
        worst = std::max(worst, moved.eigenvalues()[2]);
    }
    d.displacement = std::sqrt(worst);
}

// Repeats matching and full steps with neither damping nor a test for a falling error, so it
// expects poses already near the minimum. It settles when no adjusted view turns or shifts by more
// than the tolerances, or by more than the given share of its deviations. It ends unsettled when
// the iterations run out or a step is not finite. At the end the matches belong to the final
// poses.
ICPBundleOptimizer::Refinement ICPBundleOptimizer::refine(int iterations, double turnTolerance,
                                                         double shiftTolerance, double cell, double share)
{
    Refinement out;
    if (!valid || adjustedViews() == 0)
        return out;
    const int views = static_cast<int>(points.size());
    std::vector<Eigen::Vector3d> centroids(static_cast<std::size_t>(views));
    for (int v = 0; v < views; ++v)
        centroids[static_cast<std::size_t>(v)] = points[static_cast<std::size_t>(v)].rowwise().mean();
    Eigen::VectorXd r;
    Eigen::MatrixXd N;
    Eigen::VectorXd g;
    // Per view, the deviations of its turn and of its centroid (the
    // covariance's centre), once taken; empty before.
    std::vector<std::pair<double, double>> deviations;
    computeResiduals(r, true);
    while (out.iterations < iterations) {
        normalEquations(r, N, g);
        // The quaternion's scale leaves a normalised rotation as it is: the
        // small diagonal share fixes that direction without bending the step.
        Eigen::MatrixXd A = N;
        // The lower limit on the diagonal keeps a parameter with no information from leaving a
        // zero pivot. With a largest entry of 1e6 the limit is 1e-6 and the smallest amount added
        // 1e-15.
        A.diagonal() += 1e-9 * N.diagonal().cwiseMax(1e-12 * std::max(1.0, N.diagonal().maxCoeff()));
        const Eigen::VectorXd step = A.ldlt().solve(g);
        if (!step.allFinite())
            break;
        const std::vector<Eigen::MatrixXd> before = poses;
        applyUpdate(step);
        ++out.iterations;
        out.turned = out.shifted = 0;
        // Without deviations the second criterion cannot be met, since an empty list starts it as
        // false.
        bool small = true, belowDeviations = !deviations.empty();
        for (int v = 0; v < views; ++v) {
            if (blockIndex[static_cast<std::size_t>(v)] < 0)
                continue;
            const Eigen::Matrix4d a = poses[static_cast<std::size_t>(v)], b = before[static_cast<std::size_t>(v)];
            const Eigen::Matrix3d turn = a.topLeftCorner<3, 3>() * b.topLeftCorner<3, 3>().transpose();
            // The trace of a rotation is 1 + 2 cos: 3 gives an angle of 0, 1 a quarter turn.
            // Rounding can carry the value just past 1, where acos would return NaN, hence the
            // clamp.
            const double cosine = std::clamp(0.5 * (turn.trace() - 1.0), -1.0, 1.0);
            const Eigen::Vector3d& c = centroids[static_cast<std::size_t>(v)];
            // The shift is measured at the view's centroid. The translation column alone would
            // also change when a view turns about a point far from its origin.
            const Eigen::Vector3d moved =
                a.topLeftCorner<3, 3>() * c + a.block<3, 1>(0, 3) - b.topLeftCorner<3, 3>() * c - b.block<3, 1>(0, 3);
            const double turned = std::acos(cosine), shifted = moved.norm();
            out.turned = std::max(out.turned, turned);
            out.shifted = std::max(out.shifted, shifted);
            small = small && turned <= turnTolerance && shifted <= shiftTolerance;
            if (belowDeviations) {
                const auto& d = deviations[static_cast<std::size_t>(v)];
                belowDeviations = turned <= share * d.first && shifted <= share * d.second;
            }
        }
        // Done before the test, so that the residuals and matches also fit the poses when the loop
        // ends here.
        computeResiduals(r, true);
        if (small || belowDeviations) {
            out.settled = true;
            out.belowDeviations = !small;
            break;
        }
        // Most runs settle within a few steps; the others take the
        // deviations once, from fresh matches near the minimum.
        if (out.iterations == kRefinementStepsBeforeDeviations && cell > 0.0 && share > 0.0) {
            // An undetermined view has none: 0 leaves it to the tolerances.
            for (const PoseDeviation& d : poseDeviations(cell)) {
                const Eigen::Matrix3d shift = d.covariance.bottomRightCorner<3, 3>();
                deviations.emplace_back(
                    d.determined ? d.turn : 0.0,
                    d.determined ? std::sqrt(std::max(0.0, Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(
                                                              shift, Eigen::EigenvaluesOnly)
                                                              .eigenvalues()[2]))
                                 : 0.0);
            }
        }
    }
    return out;
}

int ICPBundleOptimizer::matchedCount() const
{
    int n = 0;
    for (const auto& m : measurements)
        if (m.match != -1)
            ++n;
    return n;
}

// A percentage of all measurements: 250 matched out of 1000 give 25.
double ICPBundleOptimizer::inlierShare() const
{
    return 100.0 * matchedCount() / measurementCount;
}

bool ICPBundleOptimizer::hasFreeParameters()
{
    return adjustedViews() > 0;
}

void ICPBundleOptimizer::beginRun()
{
    if (progress)
        progress->resetTicks(static_cast<unsigned int>(maxIterations), "Bundle Adjustment");
    // The buffers live for one run, from here to endRun. The hooks between the two read them
    // without a test and may not be called outside a run.
    work.reset(new Work);
    const int n = 7 * adjustedViews();
    work->r = Eigen::VectorXd::Zero(measurementCount);
    work->trial = Eigen::VectorXd::Zero(measurementCount);
    work->g = Eigen::VectorXd::Zero(n);
    work->delta = Eigen::VectorXd::Zero(n);
}

void ICPBundleOptimizer::endRun()
{
    work.reset();
}

// Fills the residual vector of the accepted state, which linearize reads next.
double ICPBundleOptimizer::evaluateError()
{
    return computeResiduals(work->r, true);
}

// The accepted trial already evaluated the new state with fresh matches;
// evaluating it again would apply the deviation rule to its own survivors a
// second time.
void ICPBundleOptimizer::acceptTrial()
{
    work->r.swap(work->trial);
}

// Needs the residuals, poses and matches to describe one state: after evaluateError, after
// acceptTrial or after a rejected trial has been restored.
void ICPBundleOptimizer::linearize()
{
    normalEquations(work->r, work->N, work->g);
}

double ICPBundleOptimizer::gradientMaxNorm() const
{
    return work->g.size() ? work->g.cwiseAbs().maxCoeff() : 0.0;
}

double ICPBundleOptimizer::largestNormalDiagonal() const
{
    // An empty system returns a value far below any real diagonal entry, so it cannot win a search
    // for a maximum.
    return work->N.size() ? work->N.diagonal().maxCoeff() : -1e30;
}

bool ICPBundleOptimizer::solveStep(double value)
{
    // The damping goes onto a copy, so after a rejected trial another value can be tried without
    // building the equations again. The same amount is added to each diagonal entry, which
    // shortens the step as it grows.
    Eigen::MatrixXd D = work->N;
    D.diagonal().array() += value;
    work->delta = D.ldlt().solve(work->g);
    return true;
}

double ICPBundleOptimizer::stepNorm() const
{
    return work->delta.size() ? work->delta.norm() : 0.0;
}

double ICPBundleOptimizer::applyStepAndEvaluate()
{
    // Moves the poses and matches themselves, so saveState must have run before if the trial may
    // be rejected. The trial's residuals go to their own buffer, which leaves those of the
    // accepted state intact.
    applyUpdate(work->delta);
    return computeResiduals(work->trial, true);
}

void ICPBundleOptimizer::endIteration()
{
    if (progress)
        progress->update("Bundle Adjustment");
}

void ICPBundleOptimizer::logIteration(double)
{
    // Only for the log: the matches are left as they were.
    std::vector<std::int32_t> kept(measurements.size());
    for (std::size_t m = 0; m < measurements.size(); ++m)
        kept[m] = measurements[m].match;
    Eigen::VectorXd scratch;
    // Remeasuring without a search can still drop matches, which is why they are copied and put
    // back. The inlier share is taken in between and so counts what is left after that drop. The
    // value logged is the root mean square that computeResiduals returns.
    const double e = computeResiduals(scratch, false);
    const double share = inlierShare();
    for (std::size_t m = 0; m < measurements.size(); ++m)
        measurements[m].match = kept[m];
    VeskCore::logLine("SparseLM: Iteration = ", iteration, " In. MSE = ", e, " Lambda = ", lambda, " Inliers: ", share,
                      "%");
}

void ICPBundleOptimizer::logTrial(double newError, double oldError, double rho, bool accepted)
{
    VeskCore::logLine("   New MSE = ", newError, " Old MSE = ", oldError, " rho = ", rho,
                      accepted ? " (Decreasing Lambda) " : " (Increasing Lambda) ", " Inliers: ", inlierShare(), "%");
}

void ICPBundleOptimizer::logEnd(LMSummary::Termination termination)
{
    // Some endings may have no text, and then nothing is logged.
    if (const char* text = endText(termination))
        VeskCore::logLine(text);
}

} // namespace VeskSBA
