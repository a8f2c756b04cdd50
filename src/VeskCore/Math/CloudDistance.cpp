#include "VeskCore/Math/CloudDistance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include <Eigen/Eigenvalues>

#include "VeskCore/Assert.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace VeskCore {

namespace {

// The least-squares plane of the nearest sample and its nearest
// neighbours, this many in all.
constexpr int kPlaneNeighbours = 6;
constexpr double kEpsilon = 2.220446049250313e-16;

// Distance of p to the least-squares plane of the columns `around` of
// `other`; none when they lie on a line (the plane's normal is not
// defined).
std::optional<double> planeDistance(const Eigen::MatrixXd& other, const std::vector<std::size_t>& around,
                                    std::size_t count, const Eigen::Vector3d& p)
{
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (std::size_t k = 0; k < count; ++k)
        mean += other.col(static_cast<Eigen::Index>(around[k]));
    mean /= static_cast<double>(count);
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (std::size_t k = 0; k < count; ++k) {
        const Eigen::Vector3d x = other.col(static_cast<Eigen::Index>(around[k])) - mean;
        scatter.noalias() += x * x.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    if (solver.info() != Eigen::Success)
        return std::nullopt;
    // Eigenvalues in ascending order: a line has the middle one at 0.
    const Eigen::Vector3d spread = solver.eigenvalues();
    if (!(spread(1) > 1e-12 * spread(2)))
        return std::nullopt;
    return std::abs(solver.eigenvectors().col(0).dot(p - mean));
}

// Distance of every point of `from` to the cloud of `tree`: to the nearest
// point, or with planes to that point's local plane where that is nearer.
void distancesTo(const NFKdTree<double, 3>& tree, const Eigen::MatrixXd& other, const Eigen::MatrixXd& from,
                 bool usePlanes, std::vector<double>& out)
{
    const Eigen::Index n = from.cols();
    out.assign(static_cast<std::size_t>(n), 0.0);
#pragma omp parallel for schedule(dynamic, 256)
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d p = from.col(i);
        std::vector<double> d2(1);
        std::vector<std::size_t> idx(1);
        double w = std::numeric_limits<double>::quiet_NaN();
        if (computeKNN(tree, p.data(), d2, idx, 1, 0.0f, true) == 1) {
            w = std::sqrt(d2[0]);
            if (usePlanes) {
                const Eigen::Vector3d q = other.col(static_cast<Eigen::Index>(idx[0]));
                std::vector<double> nd2(kPlaneNeighbours);
                std::vector<std::size_t> nidx(kPlaneNeighbours);
                const std::size_t found = computeKNN(tree, q.data(), nd2, nidx, kPlaneNeighbours, 0.0f, true);
                if (found >= 3)
                    if (const std::optional<double> e = planeDistance(other, nidx, found, p))
                        w = std::min(w, *e);
            }
        }
        out[static_cast<std::size_t>(i)] = w;
    }
}

} // namespace

void CloudDistance::compute(const Eigen::MatrixXd& first, const Eigen::MatrixXd& second, double threshold,
                            bool usePlanes)
{
    VESK_CHECK(first.rows() == 3 && second.rows() == 3, , "Invalid input.");
    if (first.cols() < 10 || second.cols() < 10)
        return;

    const NFKdTree<double, 3> secondTree(second, 10);
    const NFKdTree<double, 3> firstTree(first, 10);
    distancesTo(secondTree, second, first, usePlanes, mFirstDistances);
    distancesTo(firstTree, first, second, usePlanes, mSecondDistances);

    mDistances.clear();
    mDistances.reserve(mFirstDistances.size() + mSecondDistances.size());
    const bool filter = threshold > 0.0;
    for (const std::vector<double>* list : {&mFirstDistances, &mSecondDistances})
        for (double w : *list)
            if (!filter || w < threshold)
                mDistances.push_back(w);

    if (filter) {
        mMaxDistance = threshold;
        return;
    }
    // The distances are unsigned: only the far ones are outliers, those
    // more than 3.5 MADs above the median. Every nearer one stays.
    std::vector<double> spread = mDistances;
    const double m = Math::median(spread.begin(), spread.end());
    for (double& v : spread)
        v = std::abs(v - m);
    const double mad = Math::median(spread.begin(), spread.end());
    const double cut = m + 3.5 * mad + kEpsilon;
    std::vector<double> kept;
    kept.reserve(mDistances.size());
    double maxDistance = 0.0;
    for (double w : mDistances)
        if (w <= cut) {
            kept.push_back(w);
            maxDistance = std::max(maxDistance, w);
        }
    mDistances.swap(kept);
    mMaxDistance = maxDistance;
}

double CloudDistance::mean() const
{
    if (mDistances.empty())
        return 0.0;
    double sum = 0.0;
    for (double d : mDistances)
        sum += d;
    return sum / static_cast<double>(mDistances.size());
}

double CloudDistance::median() const
{
    std::vector<double> copy = mDistances;
    return Math::median(copy.begin(), copy.end());
}

double CloudDistance::variance() const
{
    const std::size_t n = mDistances.size();
    if (n < 2)
        return 0.0;
    const double m = mean();
    double sum = 0.0;
    for (double d : mDistances)
        sum += (d - m) * (d - m);
    return sum / static_cast<double>(n - 1);
}

} // namespace VeskCore
