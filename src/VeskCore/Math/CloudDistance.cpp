#include "VeskCore/Math/CloudDistance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/MathUtils.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"

namespace VeskCore {

namespace {

constexpr int kPlaneNeighbours = 10;
constexpr double kEpsilon = 2.220446049250313e-16;

// Distance of every point of `from` to the cloud of `tree`.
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
                if (found >= 3) {
                    Eigen::MatrixXd around(3, static_cast<Eigen::Index>(found));
                    for (std::size_t k = 0; k < found; ++k)
                        around.col(static_cast<Eigen::Index>(k)) = other.col(static_cast<Eigen::Index>(nidx[k]));
                    if (!Math::arePointsCollinear(around)) {
                        Eigen::Vector4d plane;
                        Math::planeFromPoints(plane, around);
                        const double e = std::abs(Math::signedPlaneDistance(plane, p));
                        if (e < w)
                            w = e;
                    }
                }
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
    const std::vector<std::uint32_t> inliers = CvUtils::selectInliersByMad(mDistances, 3.5, nullptr, kEpsilon);
    std::vector<double> kept;
    kept.reserve(inliers.size());
    double maxDistance = 0.0;
    for (std::uint32_t i : inliers) {
        kept.push_back(mDistances[i]);
        maxDistance = std::max(maxDistance, mDistances[i]);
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
