/*
 * Estimates a normal for every point from a plane through its nearest neighbours. The constructor
 * stores a centred and scaled float copy of the points, which leaves plane directions as they
 * were, so the normals also hold for the original points. estimate builds a search tree over that
 * copy and runs one job per point. The jobs share the points and the tree for reading and each
 * writes only its own column of mNormals, so they need no lock.
 */
#include "VeskBramor/SmoothNormalEstimator.h"

#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/RandomDraws.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace VeskBramor {

SmoothNormalEstimator::SmoothNormalEstimator(const Eigen::MatrixXd& points)
{
    const Eigen::Index n = points.cols();
    // Empty or wrongly shaped input leaves no columns, and estimate then returns at once.
    if (n == 0 || points.rows() != 3) {
        mPoints.resize(3, 0);
        mNormals.resize(3, 0);
        return;
    }
    // Centring is done in doubles before the cast: floats near 5 000 000 are 0.5 apart, which
    // would wipe out fine relief.
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    for (Eigen::Index i = 0; i < n; ++i)
        c += points.col(i).head<3>();
    c /= static_cast<double>(n);
    Eigen::Matrix3Xd centred(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        centred.col(i) = points.col(i).head<3>() - c;
    // The root mean square distance from the centroid; dividing by it gives clouds of any unit the
    // same size.
    const double s = std::sqrt(centred.colwise().squaredNorm().sum() / static_cast<double>(n));
    // Coincident points have no radius: they are only centred.
    const double inverse = s > 0 ? 1.0 / s : 1.0;
    mPoints = (centred * inverse).cast<float>();
    mNormals = Eigen::Matrix3Xf::Zero(3, n);
}

void SmoothNormalEstimator::estimate(int mode, int neighbourCount)
{
    const Eigen::Index n = mPoints.cols();
    if (n < 3)
        return;
    // Held between 2 and n - 1: asking for 100 neighbours in a cloud of 40 points gives 39.
    const int k = static_cast<int>(std::min<Eigen::Index>(std::max(neighbourCount, 2), n - 1));
    // Zeroed on each call, so a point whose job finds no plane ends with a zero normal and not
    // with one from an earlier call.
    mNormals = Eigen::Matrix3Xf::Zero(3, n);
    // The jobs hold bare pointers to this tree and to the estimator, so both must live until the
    // pool has finished.
    const Tree tree(mPoints, 10);
    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    std::vector<VeskCore::WorkerThread*> jobs;
    jobs.reserve(static_cast<std::size_t>(n));
    // The jobs in the order of the tree's leaves: neighbouring jobs query
    // neighbouring points, so each thread's searches share cached nodes.
    for (const std::size_t i : tree.index.vAcc) {
        auto* job = new SmoothNormalEstimatorWorkerThread(static_cast<int>(i), this, &tree, mode, k);
        job->setAutoDelete(true);
        jobs.push_back(job);
    }
    pool.add(jobs);
    pool.run();
}

SmoothNormalEstimator::SmoothNormalEstimatorWorkerThread::SmoothNormalEstimatorWorkerThread(
    int pointIndex, SmoothNormalEstimator* estimator, const Tree* kdTree, int mode, int neighbourCount)
    : mPointIndex(pointIndex), mEstimator(estimator), mKdTree(kdTree), mMode(mode), mNeighbourCount(neighbourCount)
{
}

SmoothNormalEstimator::SmoothNormalEstimatorWorkerThread::~SmoothNormalEstimatorWorkerThread() = default;

void SmoothNormalEstimator::SmoothNormalEstimatorWorkerThread::run()
{
    const int k = mNeighbourCount;
    std::vector<float> distances(static_cast<std::size_t>(k));
    std::vector<std::size_t> indices(static_cast<std::size_t>(k));
    const Eigen::Vector3f q = mEstimator->mPoints.col(mPointIndex);
    // Only the first found entries of the two arrays are used, as the search may return fewer than
    // k.
    const std::size_t found = VeskCore::computeKNN(*mKdTree, q.data(), distances, indices, k, 0.0f, true);
    Eigen::MatrixXd neighbours(3, static_cast<Eigen::Index>(found));
    for (std::size_t j = 0; j < found; ++j)
        neighbours.col(static_cast<Eigen::Index>(j)) = mEstimator->mPoints.col(static_cast<Eigen::Index>(indices[j])).cast<double>();
    if (found < 3)
        return;
    Eigen::Vector3d normal;
    // Mode 1 takes the robust fit; every other value takes the plain one.
    if (mMode == 1) {
        // Every job has its own generator with the same seed: a point's
        // normal does not depend on the thread that computed it.
        normal = robustPlaneNormal(neighbours, 1000, 2.5, 1u);
    } else {
        // The sign is free: the callers orient the normals.
        normal = VeskCore::Math::fitPlaneNormal(neighbours);
    }
    mEstimator->mNormals.col(mPointIndex) = normal.cast<float>();
}

// Tries planes through three random points and keeps the one with the smallest median of squared
// distances. A median ignores outliers as long as they are fewer than half, where a mean would be
// dragged along by them. The points near the best plane are then fitted again.
Eigen::Vector3d SmoothNormalEstimator::robustPlaneNormal(const Eigen::MatrixXd& points, int maxIterations,
                                                         double inlierFactor, std::uint32_t seed)
{
    const Eigen::Index n = points.cols();
    Eigen::Vector4d best = Eigen::Vector4d::Zero();
    double bestMedian = std::numeric_limits<double>::max();
    std::mt19937 generator(seed);
    std::vector<double> residuals(static_cast<std::size_t>(n));
    // The first accepted plane sets the real limit: found at draw 2, it caps the loop at 37, and
    // later planes cannot raise that. With half inliers a draw is all inliers with a chance of
    // 1/8, and 35 draws miss with 0.875^35, about 0.9 %.
    int iterations = maxIterations;
    for (int it = 0; it < iterations; ++it) {
        const std::uint32_t a = VeskCore::drawBelow(generator, static_cast<std::uint32_t>(n));
        const std::uint32_t b = VeskCore::drawBelow(generator, static_cast<std::uint32_t>(n));
        const std::uint32_t c = VeskCore::drawBelow(generator, static_cast<std::uint32_t>(n));
        // A repeated index spans no plane; the draw still counts as an iteration, which keeps the
        // loop bounded.
        if (a == b || b == c || a == c)
            continue;
        const Eigen::Vector3d pa = points.col(a), pb = points.col(b), pc = points.col(c);
        Eigen::Vector3d normal = (pb - pa).cross(pc - pa);
        const double length = normal.norm();
        // Collinear or coincident points give a zero cross product, which cannot be normalised.
        if (!(length > 0))
            continue;
        normal /= length;
        const double offset = -normal.dot(pa);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double r = normal.dot(points.col(i)) + offset;
            residuals[static_cast<std::size_t>(i)] = r * r;
        }
        std::vector<double> sorted = residuals;
        // Only the middle element is needed, so a full sort is spared. For 30 points it is the
        // 16th smallest.
        std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
        const double median = sorted[static_cast<std::size_t>(n / 2)];
        if (median < bestMedian) {
            bestMedian = median;
            best << normal, offset;
            // Fewer draws are needed once half the points fit well: stop
            // after enough samples for 99% confidence with half inliers.
            iterations = std::min(iterations, it + 35);
        }
    }
    // Still at its start value when no draw gave a plane, as with points all on one line; the fit
    // over all points stands in.
    if (bestMedian == std::numeric_limits<double>::max()) {
        Eigen::Vector4d plane;
        VeskCore::Math::fitPlane(points, plane);
        return plane.head<3>();
    }
    // Inliers within inlierFactor robust standard deviations, refitted.
    const double sigma = 1.4826 * (1.0 + 5.0 / std::max<double>(1.0, static_cast<double>(n - 3))) * std::sqrt(bestMedian);
    // Squared to compare with r * r. For 30 points sigma is about 1.757 times the root of the
    // median, so the threshold is about 19.3 times the median. The floor of 1e-12 keeps it above
    // zero when the median is 0, or rounding would reject points lying on the plane.
    const double threshold = std::pow(inlierFactor * std::max(sigma, 1e-12), 2);
    std::vector<Eigen::Index> inliers;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double r = best.head<3>().dot(points.col(i)) + best(3);
        if (r * r <= threshold)
            inliers.push_back(i);
    }
    // Too few points for a new fit: the sampled plane is kept.
    if (inliers.size() < 3)
        return best.head<3>();
    Eigen::MatrixXd in(3, static_cast<Eigen::Index>(inliers.size()));
    for (std::size_t j = 0; j < inliers.size(); ++j)
        in.col(static_cast<Eigen::Index>(j)) = points.col(inliers[j]);
    // The second fit averages the noise over all inliers, where the sampled plane carries that of
    // its three points.
    Eigen::Vector4d plane;
    VeskCore::Math::fitPlane(in, plane);
    return plane.head<3>();
}

} // namespace VeskBramor
