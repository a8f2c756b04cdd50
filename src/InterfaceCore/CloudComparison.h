#pragma once
// Two-way comparison of two point clouds, the reference and the model: both
// are thinned to evenly spread samples, the distances of each sample set to
// the other are measured point to surface (the nearest sample or its local
// least-squares plane) and point to point (VeskCore::CloudDistance, robust
// cut of the far ones), and every point of either cloud is
// then coloured by the distance interpolated from its two nearest samples
// on a blue (near) to red (far) ramp. Widget-free: the caller hands in the
// positions and the colours to fall back to, and gets the colours back (or
// has them written into an engine cloud).
#include <atomic>
#include <cstdint>
#include <memory>

#include <Eigen/Core>

#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/RunSummary.h"

namespace VeskCore {
class ProgressBar;
}
namespace VeskBramor {
class StereoPointCloud;
}

class CloudComparison {
public:
    // 3 x N positions, one point per column (a Matrix3Xd binds without a
    // copy).
    using Points = Eigen::Ref<const Eigen::MatrixXd>;
    using Colours = Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>;

    struct Options {
        // Samples per cloud that are measured; a smaller cloud stays whole.
        std::uint32_t maxSamples = 200000;
        // A larger cloud is first cut to this many points drawn at random;
        // the even spread is chosen among them (0: among all points).
        std::uint32_t candidates = 800000;
        // Fewer samples than this in either set: nothing is measured.
        std::uint32_t minSamples = 10;
        // Lowest scale of the colour ramp.
        double minScale = 1e-6;
    };

    enum class Side { Reference, Model };

    CloudComparison();
    explicit CloudComparison(Options options);
    ~CloudComparison();
    CloudComparison(const CloudComparison&) = delete;
    CloudComparison& operator=(const CloudComparison&) = delete;

    // Thins both clouds (3 x N, concurrently) and measures the two records,
    // the cut and the scale. InvalidInput, with the log line "Warning:
    // invalid point clouds." and empty records, when a sample set is too
    // small; Aborted when the flag is set; Failed when memory runs out.
    const VeskCore::RunSummary& measure(const Points& reference, const Points& model,
                                        const std::atomic<bool>* abort = nullptr);

    // Colours of the points of one side (3 x n positions) after a successful
    // measure: a point whose second-nearest sample lies beyond the cut keeps
    // its column of `own`. Resets the step ticks to 100 ("Updating Colors")
    // and advances them about 51 times. False, writing nothing, before a
    // successful measure, for `own` of another size, or when aborted.
    bool colours(Side side, const Points& positions, const Colours& own, Colours& out,
                 VeskCore::ProgressBar* progress = nullptr, const std::atomic<bool>* abort = nullptr);
    // The same for every point and densification point of an engine cloud,
    // written into it; `own` is the cloud's saved colour matrix
    // (StereoPointCloud::getAllColors order).
    bool colourCloud(Side side, VeskBramor::StereoPointCloud& cloud, const Colours& own,
                     VeskCore::ProgressBar* progress = nullptr, const std::atomic<bool>* abort = nullptr);

    // The whole run: measure on every point of both engine clouds (points
    // and densification points), then colour every point of both; the
    // progress display is only reset and advanced, never started or
    // finished.
    const VeskCore::RunSummary& compare(VeskBramor::StereoPointCloud& reference, const Colours& referenceOwn,
                                        VeskBramor::StereoPointCloud& model, const Colours& modelOwn,
                                        VeskCore::ProgressBar* progress = nullptr,
                                        const std::atomic<bool>* abort = nullptr);

    // Ramp colour of a distance already divided by the scale: blue (0, 25,
    // 255) at 0, red (255, 25, 0) from 1 upwards.
    static Eigen::Matrix<std::uint8_t, 3, 1> rampColour(double value);

    const VeskCore::CloudDistance& surfaceDistances() const { return mSurface; }
    const VeskCore::CloudDistance& pointDistances() const { return mPoint; }
    const Eigen::MatrixXd& referenceSamples() const { return mReferenceSamples; }
    const Eigen::MatrixXd& modelSamples() const { return mModelSamples; }
    // The point record's largest kept distance.
    double cut() const { return mCut; }
    // Surface distance that maps to pure red: the largest one of a sample
    // whose point distance is below the cut, at least minScale.
    double scale() const { return mScale; }
    const VeskCore::RunSummary& summary() const { return mSummary; }

    // What the last measure measured and found: the points handed in, the
    // samples measured, the surface distances of both directions and those
    // kept below the robust cut, and the kept ones' figures (0 without).
    struct Statistics {
        std::int64_t referencePoints = 0, modelPoints = 0;
        std::int64_t referenceSamples = 0, modelSamples = 0;
        std::int64_t measured = 0, kept = 0;
        double cut = 0, mean = 0, median = 0, rms = 0, maximum = 0;
    };
    Statistics statistics() const;

private:
    void measureSamples(const Points& reference, const Points& model, const std::atomic<bool>* abort);
    void colourBoth(VeskBramor::StereoPointCloud& reference, const Colours& referenceOwn,
                    VeskBramor::StereoPointCloud& model, const Colours& modelOwn, VeskCore::ProgressBar* progress,
                    const std::atomic<bool>* abort);
    // Memory ran out: nothing measured, the run Failed.
    void outOfMemory();
    bool colourPoints(Side side, const Points& positions, const Colours& own, Colours& out,
                      VeskCore::ProgressBar* progress, const std::atomic<bool>* abort, std::int64_t& keptOwn);

    Options mOptions;
    VeskCore::CloudDistance mSurface;
    VeskCore::CloudDistance mPoint;
    Eigen::MatrixXd mReferenceSamples;
    Eigen::MatrixXd mModelSamples;
    double mCut = 0.0;
    double mScale = 0.0;
    std::int64_t mReferencePoints = 0;
    std::int64_t mModelPoints = 0;
    bool mMeasured = false;
    VeskCore::RunSummary mSummary;
};
