#include "VeskBramor/VeskDorneth/Dorneth/DornethVisibilityCalculatorWorker.h"

#include "VeskBramor/DepthRangeCalculator.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <utility>

namespace VeskDorneth {

namespace {

// How much a shared point's two rays, meeting at angle (radians), are worth
// to matching: most at 5 degrees; a degree below it they are worth 0.6, 10
// degrees above it 0.6, 25 above it 0.04 (MVSNet's view-selection weight).
// Counting points alone prefers the cameras that share the most points from
// far round the object (on a flat, textured ground every camera does) over
// the ones beside the view, whose windows look alike.
double triangulationWeight(double angle)
{
    const double degrees = angle * 180.0 / M_PI;
    const double d = degrees - 5.0;
    const double sigma = degrees <= 5.0 ? 1.0 : 10.0;
    return std::exp(-d * d / (2.0 * sigma * sigma));
}

} // namespace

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
        double sum = 0.0, weight = 0.0;
        for (std::uint64_t j : shared) {
            if (static_cast<Eigen::Index>(j) >= n) {
                sum = std::numeric_limits<double>::quiet_NaN();
                break;
            }
            const Eigen::Vector3d x = mPoints.col(static_cast<Eigen::Index>(j));
            const Eigen::Vector3d u = (x - oc).normalized();
            const Eigen::Vector3d w = (x - oi).normalized();
            const double angle = std::acos(std::max(-1.0, std::min(1.0, u.dot(w))));
            sum += angle;
            weight += triangulationWeight(angle);
        }
        const double mean = sum / static_cast<double>(shared.size());
        if (mean > M_PI / 180.0)
            candidates.emplace_back(i, weight);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& x, const auto& y) { return x.second > y.second; });
    IndexList& out = mResult.neighbors[c];
    const std::size_t take = mK > 0 ? std::min<std::size_t>(static_cast<std::size_t>(mK), candidates.size()) : 0;
    for (std::size_t t = 0; t < take; ++t)
        out.push_back(candidates[t].first);
}

} // namespace VeskDorneth
