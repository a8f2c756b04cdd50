#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculatorWorker.h"

#include "VeskBramor/DepthRangeCalculator.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <utility>

namespace VeskDorneth {

DornethVisibilityCalculatorWorker::DornethVisibilityCalculatorWorker(
    const ProjectionMatrices& ppms, const std::vector<IndexList>& pointVisibilities, const Eigen::Matrix3Xd& points,
    std::uint64_t camera, int k, DornethVisibilityCalculator& result)
    : mPpms(ppms), mPointVisibilities(pointVisibilities), mPoints(points), mCamera(camera), mK(k), mResult(result)
{
    setAutoDelete(true);
}

DornethVisibilityCalculatorWorker::~DornethVisibilityCalculatorWorker() = default;

void DornethVisibilityCalculatorWorker::run()
{
    const std::uint64_t c = mCamera;
    const IndexList& own = mPointVisibilities[c];
    const Eigen::Vector3d oc = VeskBramor::computeCameraCenter(mPpms[c]);
    const Eigen::Index n = mPoints.cols();
    std::vector<std::pair<std::uint64_t, double>> candidates;
    IndexList shared;
    for (std::uint64_t i = 0; i < mPpms.size(); ++i) {
        const IndexList& other = mPointVisibilities[i];
        if (i == c || other.empty())
            continue;
        shared.clear();
        auto a = own.begin();
        auto b = other.begin();
        while (a != own.end() && b != other.end()) {
            if (*a < *b)
                ++a;
            else if (*b < *a)
                ++b;
            else {
                shared.push_back(*a);
                ++a;
                ++b;
            }
        }
        if (shared.empty())
            continue;
        const Eigen::Vector3d oi = VeskBramor::computeCameraCenter(mPpms[i]);
        double sum = 0.0;
        for (std::uint64_t j : shared) {
            if (static_cast<Eigen::Index>(j) >= n) {
                sum = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            const Eigen::Vector3d x = mPoints.col(static_cast<Eigen::Index>(j));
            const Eigen::Vector3d u = (x - oc).normalized();
            const Eigen::Vector3d w = (x - oi).normalized();
            sum += std::acos(u.dot(w));
        }
        const double mean = sum / static_cast<double>(shared.size());
        if (mean > M_PI / 180.0)
            candidates.emplace_back(i, static_cast<double>(shared.size()));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.second > y.second; });
    IndexList& out = mResult.neighbors[c];
    const std::size_t take = mK > 0 ? std::min<std::size_t>(static_cast<std::size_t>(mK), candidates.size()) : 0;
    for (std::size_t t = 0; t < take; ++t)
        out.push_back(candidates[t].first);
}

} // namespace VeskDorneth
