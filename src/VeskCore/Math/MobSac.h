#pragma once
// Robust estimator over a model class: minimal samples drawn (optionally
// from distinct groups such as image buckets), each fitted and scored over
// all measurements with a truncated quadratic cost, an adaptive iteration
// limit from the best inlier ratio, and optional refits on the final
// consensus set.
//
// The model supplies getSampleSize, getMinimumRefineSize, isDegenerate,
// fit, refine and computeResiduals (squared residuals, one per column).
//
// Sampling draws from the estimator's own 15-bit generator, seeded with 1 at
// construction, or from a caller's xorshift128 state. A caller that needs a
// second estimator to continue the first one's sequence copies random().
//
// The member bodies are in MobSacImpl.h; MobSac.cpp instantiates the models
// of the core library, other libraries instantiate their own models there.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/Math/MobSacSummary.h"
#include "VeskCore/Random.h"
#include "VeskCore/XorShiftRandom.h"

namespace VeskCore {

// One cell index per column of points: the first sizes.size() rows are
// coordinates (truncated toward zero), cut into cells of bucketSize; a cell
// count of extent / bucketSize + 1 per dimension. A bucket size of 0 is
// taken as 1. With lists, every column index is appended to its cell's list
// (cells outside the grid are not listed). Logs "Input Error building
// Buckets" and returns no ids when there are no columns, no extents or
// more extents than rows.
std::vector<std::int32_t> buildBuckets(const Eigen::MatrixXd& points, std::vector<std::int32_t> sizes,
                                       std::uint32_t bucketSize,
                                       std::vector<std::vector<std::int32_t>>* lists = nullptr);

template <class Model>
class MobSac {
public:
    using Groups = std::vector<std::int32_t>;
    using Inliers = std::vector<std::int32_t>;

    explicit MobSac(const Model& model = Model(), XorShiftRandom* generator = nullptr);

    // Threshold sigmaNoise^2 times the chi-square quantile of
    // degreesOfFreedom at floor(100 pInlier) percent, then the first form.
    Inliers estimate(const Eigen::MatrixXd& data, double pInlier, double sigmaNoise, int degreesOfFreedom,
                     int maxIterations, bool refit, bool refine, const Groups* groups = nullptr);
    // First form: linear refit and nonlinear refine of the final inliers.
    Inliers run(const Eigen::MatrixXd& data, double threshold, int maxIterations, bool refit, bool refine,
                const Groups* groups = nullptr);
    // Second form: a minimal model whose mean sample residual is at most
    // sampleRefineThreshold is refined on its sample; one final refine.
    Inliers run(const Eigen::MatrixXd& data, double threshold, int maxIterations, bool refine, const Groups* groups,
                double sampleRefineThreshold);

    // Least median of squares: samples scored by the median squared
    // residual, a threshold of thresholdFactor robust deviations from the
    // best median, an adaptive limit and a least-squares refit on the
    // inliers (residual <= threshold). Instantiated for the plane model
    // (MobSacLmeds.h). Samples come from the caller's generator or from the
    // estimator's own xorshift128 state.
    Inliers estimateLmeds(const Eigen::MatrixXd& data, int maxIterations, bool refine, bool refineAgain,
                          const Groups* labels, double thresholdFactor);

    Model getModel() const { return mModel; }
    const Model& model() const { return mModel; }
    Inliers getInliers() const { return mInliers; }
    double getThreshold() const { return mThreshold; }
    int getMaxIterations() const { return mMaxIterations; }
    const MobSacSummary& getSummary() const { return mSummary; }
    Random& random() { return mRandom; }

    // The bucketing of the image matcher, under the estimator's name.
    static std::vector<std::int32_t> buildBuckets(const Eigen::MatrixXd& points, const std::vector<std::int32_t>& sizes,
                                                  std::uint32_t bucketSize,
                                                  std::vector<std::vector<std::int32_t>>* lists = nullptr)
    {
        return ::VeskCore::buildBuckets(points, sizes, bucketSize, lists);
    }

private:
    Inliers runLoop(const Eigen::MatrixXd& data, double threshold, int maxIterations, const Groups* groups,
                    bool refineSamples, double sampleRefineThreshold);
    int drawIndex(int n);
    void collectInliers(const Eigen::VectorXd& residuals, Inliers& out) const;
    void fitOn(const Eigen::MatrixXd& data, bool linear);

    Model mModel;
    Model mFreshModel;
    Inliers mInliers;
    double mThreshold = 0.0;
    int mMaxIterations = 0;
    XorShiftRandom* mGenerator;
    Random mRandom{1};
    XorShiftRandom mOwnGenerator;
    MobSacSummary mSummary;
};

} // namespace VeskCore
