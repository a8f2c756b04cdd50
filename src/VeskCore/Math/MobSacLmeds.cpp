/*
 * Specialises the least-median estimator for the plane model. Each sampled plane is rated by the
 * median of its squared residuals, and a new best median sets the inlier threshold, the inlier set
 * and the adaptive iteration limit. After the loop the best plane is restored and, if asked for,
 * refitted on its inliers up to twice with that threshold held fixed.
 */
#include "VeskCore/Math/MobSacLmeds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeskCore/Math/MobSacImpl.h"

namespace VeskCore {

namespace {

// Uniform index in [0, n) from one 32-bit draw.
int uniformIndex(std::uint32_t w, int n)
{
    // Takes the high half of the 64-bit product: w = 2147483648 with n = 10 gives 5, and the
    // largest w gives n - 1, so no range test is needed after the draw.
    return static_cast<int>((static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(n)) >> 32);
}

// Residuals at or below the threshold: exact data keep their inliers.
void collectAtMost(const Eigen::VectorXd& residuals, double threshold, std::vector<std::int32_t>& out)
{
    out.clear();
    for (Eigen::Index i = 0; i < residuals.size(); ++i)
        if (residuals[i] <= threshold)
            out.push_back(static_cast<std::int32_t>(i));
}

} // namespace

template <>
MobSac<PlaneModel>::Inliers MobSac<PlaneModel>::estimateLmeds(const Eigen::MatrixXd& data, int maxIterations,
                                                                bool refine, bool refineAgain, const Groups* labels,
                                                                double thresholdFactor)
{
    using Termination = MobSacSummary::Termination;
    const int n = static_cast<int>(data.cols());
    const int s = mModel.getSampleSize();
    const bool useLabels = labels && static_cast<int>(labels->size()) == n;
    mInliers.clear();
    mMaxIterations = maxIterations;
    mSummary = MobSacSummary();
    if (n <= s) {
        mSummary.termination = Termination::TooFewData;
        return mInliers;
    }
    // A caller's generator is used by reference, so its sequence moves on with every draw made
    // here.
    XorShiftRandom& generator = mGenerator ? *mGenerator : mOwnGenerator;
    // Residuals at rounding level count as zero, so that exact data keep
    // their inliers through the least-squares refit.
    const double roundingFloor = 64.0 * 4.93e-32 * data.colwise().squaredNorm().maxCoeff();

    double bestMedian = std::numeric_limits<double>::max();
    PlaneModel best = mModel;
    Inliers bestInliers;
    double bestThreshold = 0.0;
    std::vector<int> sample(static_cast<std::size_t>(s));
    Eigen::MatrixXd sampleMatrix(data.rows(), s);
    Eigen::VectorXd residuals(n);
    std::vector<double> sorted(static_cast<std::size_t>(n));
    Termination termination = maxIterations > 0 ? Termination::Converged : Termination::NoIterations;
    int iteration = 0;

    // A distinct, non-degenerate sample within maxIterations draws.
    auto drawSample = [&]() -> bool {
        int attempts = 0;
        for (;;) {
            for (int filled = 0; filled < s;) {
                // Rejected draws use up the budget too, and a complete sample costs one more
                // attempt before its degeneracy test. A sample of 3 thus needs 4 attempts, and a
                // maxIterations of 3 cannot yield one.
                if (attempts >= maxIterations)
                    return false;
                ++attempts;
                const int d = uniformIndex(generator.next(), n);
                bool accept = true;
                for (int k = 0; accept && k < filled; ++k)
                    if (sample[k] == d || (useLabels && (*labels)[d] == (*labels)[sample[k]]))
                        accept = false;
                if (accept) {
                    sample[filled] = d;
                    sampleMatrix.col(filled) = data.col(d);
                    ++filled;
                }
            }
            if (attempts >= maxIterations)
                return false;
            ++attempts;
            if (!mModel.isDegenerate(sampleMatrix))
                return true;
        }
    };

    for (; iteration < mMaxIterations; ++iteration) {
        if (!drawSample()) {
            termination = Termination::SampleBudget;
            break;
        }
        mModel.compute(sampleMatrix);
        mModel.computeErrors(data, residuals);
        // The selection reorders its input, so it works on a copy; collectAtMost() needs the
        // residuals in column order.
        std::copy(residuals.data(), residuals.data() + n, sorted.begin());
        std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
        // For an even count this is the upper of the two middle values: with n = 10 it is the
        // sixth smallest.
        const double median = sorted[static_cast<std::size_t>(n / 2)];
        // Ties keep the earlier plane, and a NaN median is passed over as well.
        if (!(median < bestMedian))
            continue;
        bestMedian = median;
        best = mModel;
        // The factor 1.4826 turns the root of the median into a standard deviation for normally
        // distributed errors, and the bracket widens it for small data. With n = 23, s = 3 and a
        // median of 0.04, sigma is 1.4826 * 1.25 * 0.2, about 0.371. The early return for n <= s
        // keeps the divisor positive.
        const double sigma = 1.4826 * (1.0 + 5.0 / static_cast<double>(n - s)) * std::sqrt(median);
        // Squared to compare with squared residuals. When the median is 0 the first value is 0
        // too, and the rounding floor becomes the threshold.
        bestThreshold = std::max((sigma * thresholdFactor) * (sigma * thresholdFactor), roundingFloor);
        mThreshold = bestThreshold;
        collectAtMost(residuals, bestThreshold, bestInliers);
        // The threshold of a poor early median can take in outliers that lie
        // close to the plane; the limit never assumes more than the half of
        // the data that the median model is guaranteed to fit.
        const double w = std::min(0.5, static_cast<double>(bestInliers.size()) / n);
        // With w capped at 0.5 and a sample size of 3, q is at least 0.875, so the computed limit
        // does not drop below 138, although a smaller maxIterations still wins.
        const double q = std::min(0.99999999, std::max(1e-8, 1.0 - std::pow(w, s)));
        const int limit = static_cast<int>(std::ceil(std::log(1e-8) / std::log(q)));
        mMaxIterations = std::min(maxIterations, limit);
    }

    // The best model with the inliers it was scored with, also when the
    // sample budget ran out.
    mModel = best;
    mInliers = bestInliers;
    mThreshold = bestThreshold;
    // Both refits measure all the data again, so points can enter as well as leave the inlier set.
    auto refitOnInliers = [&](bool leastSquares) {
        Eigen::MatrixXd columns(data.rows(), static_cast<Eigen::Index>(mInliers.size()));
        for (std::size_t k = 0; k < mInliers.size(); ++k)
            columns.col(static_cast<Eigen::Index>(k)) = data.col(mInliers[k]);
        if (leastSquares)
            mModel.fit(columns);
        else
            mModel.refine(columns);
        mModel.computeErrors(data, residuals);
        collectAtMost(residuals, mThreshold, mInliers);
    };
    if (refine && static_cast<int>(mInliers.size()) > s)
        refitOnInliers(true);
    // The size test uses the inliers left by the first refit, if there was one.
    if (refineAgain && static_cast<int>(mInliers.size()) >= mModel.getMinRefineSize())
        refitOnInliers(false);

    mSummary.termination = termination;
    mSummary.iterations = iteration;
    mSummary.iterationLimit = mMaxIterations;
    // The score remains the median of the best sampled plane, while the inlier count below is
    // taken after the refits.
    mSummary.bestScore = bestMedian;
    mSummary.threshold = mThreshold;
    mSummary.inliers = static_cast<std::int32_t>(mInliers.size());
    return mInliers;
}

} // namespace VeskCore

namespace VeskCore {
// Instantiates the constructor alone. Instantiating the whole class would also compile runLoop(),
// which calls computeResiduals() on the model, where the code above relies on computeErrors().
template MobSac<PlaneModel>::MobSac(const PlaneModel& model, XorShiftRandom* generator);
} // namespace VeskCore
