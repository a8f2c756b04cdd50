/*
 * Aligns a moving point set to a reference set by iterated closest points, optionally with scale.
 * Each pass of compute transforms the original moving points, finds their nearest reference
 * points, selects pairs and multiplies the fitted increment onto mTransform. Distances stay
 * squared from the search to the error, except inside selectAutomatic. The correspondence and
 * transform methods use the mTransform left by the last compute.
 */
#include "VeskCore/Math/ICP.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/NanoFlann/NearestWithin.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <algorithm>
#include <limits>

namespace VeskCore {

namespace {
constexpr double kLargest = std::numeric_limits<double>::max();

bool isPointSet(const Eigen::MatrixXd& m, Eigen::Index minColumns) { return m.rows() == 3 && m.cols() >= minColumns; }

// Nearest reference point of every column of the (transformed) points,
// searched side by side. With a bound (squared), only points strictly closer
// count: the others get NaN and -1, and the bound prunes their search. With
// warm, r holds each point's previous match on entry: the distance to it
// bounds the search too, which then finds the same nearest point sooner.
void nearestPoints(const NFKdTree<double, 3>& tree, const Eigen::MatrixXd& current, std::vector<double>& d,
                   std::vector<std::int32_t>& r, double bound = kLargest, bool warm = false)
{
    const auto n = static_cast<std::int64_t>(current.cols());
    // Previous matches are usable only if r has one entry per point, in the same column order.
    warm = warm && r.size() == static_cast<std::size_t>(n);
    d.assign(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
    if (!warm)
        r.assign(static_cast<std::size_t>(n), -1);
    if (tree.size() == 0)
        return;
#pragma omp parallel for schedule(dynamic, 1024) if (n > 4096)
    for (std::int64_t i = 0; i < n; ++i) {
        // Each iteration touches only its own entries of d and r, so the threads need no locking.
        const std::int32_t previous = warm ? r[static_cast<std::size_t>(i)] : -1;
        double distance = 0.0;
        const std::int64_t found = nearestWithin(tree, current.data() + 3 * i, bound, previous, distance);
        if (found >= 0)
            d[static_cast<std::size_t>(i)] = distance;
        r[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(found);
    }
}

// Only the upper three rows of t are used and nothing is divided by a fourth coordinate, so t must
// be affine with last row (0, 0, 0, 1).
void applyAffine(const Eigen::MatrixXd& t, Eigen::MatrixXd& points)
{
    const Eigen::Matrix3d a = t.topLeftCorner(3, 3);
    const Eigen::Vector3d b = t.block(0, 3, 3, 1);
    points = (a * points).colwise() + b;
}
} // namespace

ICP::ICP() : mTransform(Eigen::MatrixXd::Identity(4, 4)) {}

ICP::ICP(bool estimateScale) : ICP() { mEstimateScale = estimateScale; }

// Runs with the initial settings, since no setting other than the scale choice can be changed
// before compute starts.
ICP::ICP(bool estimateScale, const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving) : ICP(estimateScale)
{
    compute(reference, moving);
}

// The limit is stored squared so that it compares directly with search distances: 0.25 inside is
// reported as 0.5.
double ICP::getMaxDistance() const { return std::sqrt(mMaxDistanceSquared); }

// Puts every result into a defined state with the largest possible error, so values from an
// earlier run do not survive.
void ICP::fail(std::size_t* count)
{
    mTransform = Eigen::MatrixXd::Identity(4, 4);
    mScale = 1.0;
    mError = kLargest;
    mCorrespondenceCount = 0;
    mIterations = 0;
    mInitialError = 0.0;
    mInitialCount = 0;
    mConverged = false;
    if (count)
        *count = 0;
}

void ICP::compute(const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving)
{
    mTransform = Eigen::MatrixXd::Identity(4, 4);
    mScale = 1.0;
    VESK_ASSERT(isPointSet(reference, 3), "Invalid input.");
    VESK_ASSERT(isPointSet(moving, 3), "Invalid input.");
    // A moving set with fewer than three points passes this test but ends in the loop, where fewer
    // than three pairs can be selected.
    if (reference.rows() != 3 || moving.rows() != 3 || reference.cols() == 0) {
        fail(nullptr);
        return;
    }
    const NFKdTree<double, 3> tree(reference, 10);

    // Without automatic removal the distance limit bounds the search: the
    // points it would drop are not looked for past it.
    const double bound = !mAutomaticPointRemoval && mMaxDistanceSquared > 0 ? mMaxDistanceSquared : kLargest;
    // The threshold scales with the mean squared distance of the reference points from their
    // centroid. If that is 100, exactFit is 1e-22, a residual of about 1e-11 in length.
    const double exactFit = 1e-24 * (reference.colwise() - reference.rowwise().mean()).squaredNorm() /
                            static_cast<double>(reference.cols());
    double e = kLargest;
    int k = 0;
    mInitialError = 0.0;
    mInitialCount = 0;
    bool converged = false;
    std::vector<double> d;
    std::vector<std::int32_t> r;
    std::vector<std::uint32_t> selected;
    Eigen::MatrixXd current(3, moving.cols());
    Eigen::MatrixXd pairs;
    while (!converged && k < mMaxIterations) {
        // Starting from the untouched moving points each time keeps rounding errors from building
        // up in the coordinates.
        current.noalias() = mTransform.topLeftCorner<3, 3>() * moving;
        current.colwise() += Eigen::Vector3d(mTransform.block<3, 1>(0, 3));
        // From the second pass on, r holds the matches of the same moving columns, which is what
        // the warm search needs.
        nearestPoints(tree, current, d, r, bound, k > 0);
        selected = mAutomaticPointRemoval ? selectAutomatic(d) : selectByDistance(d);
        // Three pairs are the least accepted for a fit. Stopping here discards the transform built
        // so far and reports the largest error with no correspondences; k keeps the number of
        // completed passes.
        if (selected.size() < 3) {
            mTransform = Eigen::MatrixXd::Identity(4, 4);
            mScale = 1.0;
            e = kLargest;
            selected.clear();
            break;
        }
        const auto n = static_cast<Eigen::Index>(selected.size());
        pairs.resize(6, n);
        double sum = 0.0;
        for (Eigen::Index j = 0; j < n; ++j) {
            const std::uint32_t i = selected[static_cast<std::size_t>(j)];
            // The pairs hold reference over already transformed points, so the fit is an increment
            // on top of mTransform. It is therefore multiplied from the left, and its scale is
            // multiplied into mScale.
            pairs.block<3, 1>(0, j) = reference.col(r[i]);
            pairs.block<3, 1>(3, j) = current.col(i);
            sum += d[i];
        }
        Absolute absolute(mEstimateScale);
        absolute.compute(pairs);
        mTransform = absolute.getMatrix() * mTransform;
        mScale *= absolute.getScale();
        const double ePrev = e;
        // The distances were measured before this pass updated mTransform. The first value thus
        // describes the unaligned input, and the final mError belongs to the transform that
        // entered the last pass.
        e = sum / static_cast<double>(n);
        if (k == 0) {
            mInitialError = e;
            mInitialCount = static_cast<int>(n);
        }
        // Counted before the convergence test, so at least two passes are needed: in the first,
        // ePrev is only the kLargest start value. With mRelativeError 0.01, a step from 0.0400 to
        // 0.0398 converges, as 0.0002 is below 0.0004.
        ++k;
        // Relative change of the mean squared residual; a residual at the
        // rounding level of the coordinates is an exact fit.
        converged = k > 1 && (std::abs(e - ePrev) <= mRelativeError * ePrev || e <= exactFit);
    }
    mError = e;
    mCorrespondenceCount = static_cast<int>(selected.size());
    mIterations = k;
    mConverged = converged;
}

void ICP::findCorrespondences(const NFKdTree<double, 3>& tree, const Eigen::MatrixXd& moving,
                              std::vector<double>& d, std::vector<std::int32_t>& r) const
{
    // Clearing first keeps matches of an earlier call from being mistaken for results when the
    // input is invalid.
    d.clear();
    r.clear();
    VESK_CHECK(isPointSet(moving, 1), , "Invalid input.");
    // Works on a copy, so the caller's points stay untransformed. The search is cold and
    // unbounded: the distance limit is not applied here.
    Eigen::MatrixXd current = moving;
    transformPoints(current);
    nearestPoints(tree, current, d, r);
}

void ICP::findCorrespondences(const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving,
                              std::vector<double>& d, std::vector<std::int32_t>& r) const
{
    d.clear();
    r.clear();
    VESK_CHECK(isPointSet(reference, 1) && isPointSet(moving, 1), , "Invalid input.");
    // The tree lives for this call only; repeated queries on one reference are cheaper through the
    // overload that takes a tree.
    const NFKdTree<double, 3> tree(reference, 10);
    findCorrespondences(tree, moving, d, r);
}

std::vector<std::uint32_t> ICP::selectByDistance(const std::vector<double>& d) const
{
    // Zero or a negative value means no limit. Unmatched points carry NaN, which fails the
    // comparison and drops them: with limit 0.25, the distances 0.1, NaN and 0.3 select only index
    // 0.
    const double limit = mMaxDistanceSquared > 0 ? mMaxDistanceSquared : kLargest;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d[i] < limit)
            out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

std::vector<std::uint32_t> ICP::selectAutomatic(const std::vector<double>& d) const
{
    // d holds squares, so the roots are taken to judge outliers on plain distances; a stored 9
    // enters as 3. The distance limit plays no part in this mode.
    std::vector<double> s(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        s[i] = std::sqrt(d[i]);
    return CvUtils::selectInliersByMad(s, 3.5, nullptr, 2.220446049250313e-16);
}

void ICP::transformPoints(Eigen::MatrixXd& points) const
{
    const bool pointsOk = isPointSet(points, 1);
    const bool matrixOk = mTransform.rows() == 4 && mTransform.cols() == 4;
    VESK_ASSERT(pointsOk, "Invalid input.");
    VESK_ASSERT(matrixOk, "Invalid matrix.");
    if (pointsOk && matrixOk)
        applyAffine(mTransform, points);
}

// Needs an invertible transform, because partialPivLu does not check for singularity. It uses the
// matrix passed in, not the object's mTransform.
void ICP::transformPointsInverse(const Eigen::MatrixXd& transform, Eigen::MatrixXd& points)
{
    const bool pointsOk = isPointSet(points, 1);
    const bool matrixOk = transform.rows() == 4 && transform.cols() == 4;
    VESK_ASSERT(pointsOk, "Invalid input.");
    VESK_ASSERT(matrixOk, "Invalid matrix.");
    if (pointsOk && matrixOk)
        applyAffine(transform.partialPivLu().inverse(), points);
}

Eigen::MatrixXd ICP::pointsToMatrix(const std::vector<Eigen::VectorXd>& vectors)
{
    // The emptiness test must come first, since front() on an empty vector is undefined.
    const bool ok = !vectors.empty() && vectors.front().size() >= 2;
    VESK_ASSERT(ok, "Invalid input.");
    // No vectors give a 3 x 0 matrix, whereas vectors that are too short or of unequal length give
    // a 0 x 0 one, so callers can tell the cases apart by the row count.
    if (vectors.empty())
        return Eigen::MatrixXd(3, 0);
    if (!ok)
        return Eigen::MatrixXd();
    const Eigen::Index len = vectors.front().size();
    Eigen::MatrixXd out(3, static_cast<Eigen::Index>(vectors.size()));
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const Eigen::VectorXd& v = vectors[i];
        if (v.size() != len)
            return Eigen::MatrixXd();
        // Planar points are placed at z = 0, so (1, 2) becomes (1, 2, 0); components past the
        // third are dropped.
        out.col(static_cast<Eigen::Index>(i)) << v(0), v(1), len >= 3 ? v(2) : 0.0;
    }
    return out;
}

} // namespace VeskCore
