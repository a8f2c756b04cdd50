/*
 * Implements the sampling loop and the steps around it. Both run() forms call runLoop(), which
 * draws samples, scores a model for each and leaves the best model and its inliers in the members;
 * fitOn() then improves the model on those inliers and collects them again. estimate() only turns
 * a noise level into a threshold before it calls the first form. Residuals and thresholds are
 * squared quantities throughout.
 */
#pragma once
// Member bodies of VeskCore::MobSac. Include only where a model is
// instantiated (template class VeskCore::MobSac<Model>;).
#include <cmath>
#include <limits>

#include "VeskCore/Assert.h"
#include "VeskCore/Math/ChiSquareTable.h"
#include "VeskCore/Math/MobSac.h"

namespace VeskCore {

// The second copy of the model stays untouched, so estimate() can start from it again after
// earlier runs have changed mModel. run() does not reset the model itself.
template <class Model>
MobSac<Model>::MobSac(const Model& model, XorShiftRandom* generator)
    : mModel(model), mFreshModel(model), mGenerator(generator)
{
    mRandom.seed(1);
}

template <class Model>
typename MobSac<Model>::Inliers MobSac<Model>::estimate(const Eigen::MatrixXd& data, double pInlier,
                                                         double sigmaNoise, int degreesOfFreedom, int maxIterations,
                                                         bool refit, bool refine, const Groups* groups)
{
    const int s = Model::getSampleSize();
    VESK_ASSERT(s >= 1 && s <= 10, "Invalid input.");
    VESK_ASSERT(sigmaNoise >= 0, "Invalid input.");
    VESK_ASSERT(pInlier > 0.01 && pInlier < 0.999, "Invalid input.");
    VESK_ASSERT(degreesOfFreedom >= 1 && degreesOfFreedom <= 10, "Invalid input.");
    mInliers.clear();
    mModel = mFreshModel;
    mSummary = MobSacSummary();
    // A sigma of zero also ends here, since it would give a threshold that no residual can be
    // below. The negated comparisons are true for NaN as well.
    if (s < 1 || s > 10 || !(sigmaNoise > 0) || !(pInlier >= 0.01) || pInlier > 0.99 || degreesOfFreedom < 1 ||
        degreesOfFreedom > 10) {
        mSummary.termination = MobSacSummary::Termination::InvalidInput;
        return mInliers;
    }
    const int percent = static_cast<int>(100.0 * pInlier);
    // Sigma is squared to match the squared residuals: with sigma 2 and pInlier 0.95 the threshold
    // is 4 times the 95 percent quantile.
    const double threshold = sigmaNoise * sigmaNoise * ChiSquareTable::quantile(degreesOfFreedom, percent);
    return run(data, threshold, maxIterations, refit, refine, groups);
}

// Scales a draw to 0 .. n - 1 and rounds to the nearest index. With n = 101 a draw of 16384 from
// the own generator gives 16384 * 100 / 32767, about 50.002, hence index 50.
template <class Model>
int MobSac<Model>::drawIndex(int n)
{
    if (mGenerator) {
        const std::uint32_t w = mGenerator->next();
        const double v = static_cast<double>(w) / 4294967295.0 * static_cast<double>(static_cast<float>(n - 1));
        return static_cast<int>(v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
    }
    const float v = static_cast<float>(mRandom.next()) * static_cast<float>(n - 1) / 32767.0f;
    return static_cast<int>(v > 0 ? std::floor(v + 0.5f) : std::ceil(v - 0.5f));
}

template <class Model>
void MobSac<Model>::collectInliers(const Eigen::VectorXd& residuals, Inliers& out) const
{
    out.clear();
    // The comparison is strict, as in the scoring loop, so a residual equal to the threshold, or
    // NaN, is not an inlier.
    for (Eigen::Index i = 0; i < residuals.size(); ++i)
        if (residuals[i] < mThreshold)
            out.push_back(static_cast<std::int32_t>(i));
}

template <class Model>
void MobSac<Model>::fitOn(const Eigen::MatrixXd& data, bool linear)
{
    // The inlier columns are copied before the list is rebuilt from the residuals of all data. The
    // new set can be larger or smaller than the old one, and it is kept without a comparison of
    // scores.
    Eigen::MatrixXd columns(data.rows(), static_cast<Eigen::Index>(mInliers.size()));
    for (std::size_t k = 0; k < mInliers.size(); ++k)
        columns.col(static_cast<Eigen::Index>(k)) = data.col(mInliers[k]);
    if (linear)
        mModel.fit(columns);
    else
        mModel.refine(columns);
    Eigen::VectorXd residuals;
    mModel.computeResiduals(data, residuals);
    collectInliers(residuals, mInliers);
}

template <class Model>
typename MobSac<Model>::Inliers MobSac<Model>::run(const Eigen::MatrixXd& data, double threshold, int maxIterations,
                                                    bool refit, bool refine, const Groups* groups)
{
    runLoop(data, threshold, maxIterations, groups, false, 0.0);
    if (mSummary.termination != MobSacSummary::Termination::TooFewData) {
        const int s = Model::getSampleSize();
        // The linear refit comes first, and the size test for the refine sees the inliers that the
        // refit left.
        if (refit && static_cast<int>(mInliers.size()) > s)
            fitOn(data, true);
        if (refine && static_cast<int>(mInliers.size()) >= Model::getMinimumRefineSize())
            fitOn(data, false);
    }
    mSummary.inliers = static_cast<std::int32_t>(mInliers.size());
    return mInliers;
}

template <class Model>
typename MobSac<Model>::Inliers MobSac<Model>::run(const Eigen::MatrixXd& data, double threshold, int maxIterations,
                                                    bool refine, const Groups* groups, double sampleRefineThreshold)
{
    runLoop(data, threshold, maxIterations, groups, true, sampleRefineThreshold);
    if (mSummary.termination != MobSacSummary::Termination::TooFewData) {
        if (refine && static_cast<int>(mInliers.size()) >= Model::getSampleSize())
            fitOn(data, false);
    }
    mSummary.inliers = static_cast<std::int32_t>(mInliers.size());
    return mInliers;
}

template <class Model>
typename MobSac<Model>::Inliers MobSac<Model>::runLoop(const Eigen::MatrixXd& data, double threshold,
                                                        int maxIterations, const Groups* groups, bool refineSamples,
                                                        double sampleRefineThreshold)
{
    using Termination = MobSacSummary::Termination;
    const int n = static_cast<int>(data.cols());
    const int s = Model::getSampleSize();
    const int limit = maxIterations;
    // Groups whose length differs from the number of columns are ignored, and sampling is then
    // unrestricted.
    const bool useGroups = groups && static_cast<int>(groups->size()) == n;

    mInliers.clear();
    // collectInliers() reads the threshold from this member, so it has to be set before a later
    // fitOn().
    mThreshold = threshold;
    mMaxIterations = limit;
    mSummary = MobSacSummary();
    mSummary.threshold = threshold;
    // At least one measurement beyond the sample is required.
    if (n <= s) {
        mSummary.termination = Termination::TooFewData;
        return mInliers;
    }

    mInliers.reserve(static_cast<std::size_t>(n));
    Inliers candidates;
    candidates.reserve(static_cast<std::size_t>(n));
    std::vector<int> sample(static_cast<std::size_t>(s));
    Eigen::MatrixXd sampleMatrix(data.rows(), s);
    Eigen::VectorXd residuals(n);
    Eigen::VectorXd sampleResiduals;
    // Starting from the current model means that it is what remains when no sample could be
    // scored.
    Model bestModel = mModel;
    double bestScore = std::numeric_limits<double>::max();
    int counter = 0;
    Termination termination = Termination::NoIterations;

    // One usable sample within the per-iteration attempt budget.
    auto drawSample = [&]() -> bool {
        // Counts each draw, accepted or not, plus one for each complete sample, and starts again
        // for every iteration. The budget is the caller's limit, not the adaptive one. With a
        // limit of 2 and a sample size of 4, the fourth draw already exceeds it.
        int attempts = 0;
        for (;;) {
            if (attempts >= limit)
                return false;
            int filled = 0;
            while (filled < s) {
                const int d = drawIndex(n);
                // The conversion to float in drawIndex() can round n - 1 up to n: for n = 16777220
                // the value 16777219 becomes 16777220. The range test rejects such an index.
                bool accept = d >= 0 && d < n;
                for (int k = 0; accept && k < filled; ++k)
                    if (sample[k] == d || (useGroups && (*groups)[d] == (*groups)[sample[k]]))
                        accept = false;
                if (accept) {
                    sample[filled] = d;
                    sampleMatrix.col(filled) = data.col(d);
                    ++filled;
                }
                if (attempts > limit)
                    return false;
                ++attempts;
            }
            ++attempts;
            if (!mModel.isDegenerate(sampleMatrix))
                return true;
        }
    };

    if (mMaxIterations > 0) {
        for (;;) {
            if (!drawSample()) {
                termination = Termination::SampleBudget;
                break;
            }
            mModel.fit(sampleMatrix);
            if (refineSamples) {
                mModel.computeResiduals(sampleMatrix, sampleResiduals);
                if (sampleResiduals.size() > 0 && sampleResiduals.mean() <= sampleRefineThreshold)
                    mModel.refine(sampleMatrix);
            }
            mModel.computeResiduals(data, residuals);
            candidates.clear();
            double score = 0.0;
            for (int i = 0; i < n; ++i)
                if (residuals[i] < threshold) {
                    candidates.push_back(i);
                    score += residuals[i];
                }
            // Every measurement that is not an inlier costs one full threshold, so a model cannot
            // win by fitting few points well. With 100 measurements, threshold 4 and 60 inliers
            // whose residuals sum to 50, the score is 50 + 40 * 4 = 210.
            score += static_cast<double>(n - static_cast<int>(candidates.size())) * threshold;
            if (bestScore > score) {
                mInliers = candidates;
                bestScore = score;
                const double w = static_cast<double>(candidates.size()) / n;
                // q is the chance that a sample contains an outlier, and k is the number of
                // samples after which the chance of having seen no clean one is at most 1e-8. For
                // w = 0.5 and s = 4, q is 0.9375 and k is 286.
                double q = 1.0 - std::pow(w, s);
                // The bounds keep the logarithms usable: with all inliers q would be 0 and the
                // limit 0 instead of 1, and with q = 1 the division would be by zero. The upper
                // bound gives about 1.84e9, which still fits an int.
                if (q <= 1e-8)
                    q = 1e-8;
                if (q >= 0.99999999)
                    q = 0.99999999;
                const int k = static_cast<int>(std::ceil(std::log(1e-8) / std::log(q)));
                // Computed from the caller's limit each time, so the value can rise again when a
                // better score comes with fewer inliers.
                mMaxIterations = k < limit ? k : limit;
                bestModel = mModel;
            }
            ++counter;
            if (counter >= mMaxIterations) {
                // This covers both the adaptive limit and the caller's own limit.
                termination = Termination::Converged;
                break;
            }
        }
    }
    // The loop leaves the last tried model in mModel, so the best one is put back to match
    // mInliers.
    mModel = bestModel;
    mSummary.termination = termination;
    mSummary.iterations = counter;
    mSummary.iterationLimit = mMaxIterations;
    mSummary.bestScore = bestScore;
    return mInliers;
}

} // namespace VeskCore
