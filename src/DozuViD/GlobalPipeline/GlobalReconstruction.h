#pragma once
// Orients all matched views at once: the relative pose of every view pair
// (ViewMatch::computeRelativeOrientation, in parallel), rotation averaging
// (RobustRotationEstimator) repeated without the pairs that disagree with
// its result by 5 degrees or more, the removal of pairs whose translation
// direction contradicts the others (selectConsistentTranslations), camera
// centres (TranslationSolverNonLinear), and (up to) four passes of cluster
// bundle adjustment of one metric cluster with shrinking outlier
// thresholds, the intrinsics held.
// Between the stages only the largest connected part of the view graph is
// kept and its views are renumbered densely.
//
// The result is empty on failure or abort; otherwise it starts with the
// oriented cluster, followed by one single-view cluster (id: run position
// + 1) for every camera of the run that the oriented cluster does not hold,
// in run order. The caller owns the clusters.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/GlobalPipeline/RelativePose.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Camera;
class Miravel;
class ViewCluster;
class ViewMatch;

class GlobalReconstruction {
public:
    using ViewMatchList = std::vector<VeskCore::Pointer0<ViewMatch>>;
    using CameraVector = std::vector<VeskCore::Pointer0<Camera>>;
    using ClusterList = std::vector<ViewCluster*>;

    enum class Termination {
        NotRun,
        Oriented,            // the oriented cluster (and the views left out) were returned
        TooFewPairs,         // fewer than 3 pairs with a relative pose
        RotationsFailed,     // fewer than 3 pairs, or the estimator failed
        TranslationsFailed,  // fewer than 4 pairs, or the solver failed
        AdjustmentFailed,    // a cluster bundle adjustment failed
        Aborted,
    };

    struct Summary {
        Termination termination = Termination::NotRun;
        std::int32_t matches = 0;            // view matches handed in
        std::int32_t posedPairs = 0;         // with a relative pose
        std::int32_t rotationPasses = 0;     // estimations of the rotation stage
        std::int32_t pairsAfterRotations = 0;
        std::int32_t pairsAfterTranslations = 0;
        std::int32_t viewsAfterTranslations = 0;
        std::int32_t orientedViews = 0;      // views of the oriented cluster
        std::int32_t singleViews = 0;        // single-view clusters returned
        double relativePoseSeconds = 0.0;
        double rotationSeconds = 0.0;
        double translationSeconds = 0.0;
        double adjustmentSeconds = 0.0;
        // Processor time of the process (all threads) over the same stages.
        double relativePoseCpuSeconds = 0.0;
        double rotationCpuSeconds = 0.0;
        double translationCpuSeconds = 0.0;
        double adjustmentCpuSeconds = 0.0;
        std::int32_t adjustmentIterations[4] = {0, 0, 0, 0}; // of the four cluster adjustments
    };

    // The lists are copied. The engine is kept as the run's owner only; the
    // abort flag (the engine's, may be null) is polled between the stages.
    GlobalReconstruction(ViewMatchList viewMatches, CameraVector cameras, const VeskCore::Settings* settings,
                         Miravel* engine, const std::atomic<bool>* abortFlag = nullptr);
    virtual ~GlobalReconstruction();
    GlobalReconstruction(const GlobalReconstruction&) = delete;
    GlobalReconstruction& operator=(const GlobalReconstruction&) = delete;

    // Runs the pipeline once; progress may be null.
    ClusterList reconstruct(VeskCore::ProgressBar* progress);
    ClusterList run(VeskCore::ProgressBar* progress) { return reconstruct(progress); }

    const Summary& getSummary() const { return mSummary; }
    // The cluster adjustments run (1 to 4, default 4): a caller that refines
    // the intrinsics next takes the rough poses of the first.
    void setAdjustmentPasses(int passes) { mAdjustmentPasses = passes; }

    // Positions (ascending) of the pairs whose residual rotation
    // R_j^T R_ij R_i has an angle, in single precision, below threshold
    // (radians). Empty inputs report "Invalid Input".
    static std::vector<std::int32_t> filterRotationOutliers(const RelativePoses& pairs, const Rotations& rotations,
                                                            double threshold);

private:
    bool computeInitialTransformations();
    bool solveRotations();
    bool solveTranslations();
    ViewCluster* adjustReconstruction();
    void keepLargestConnectedComponent();
    void reindexViews(const std::set<std::uint32_t>& views);
    void filterRelativeTranslations();
    void keepPairs(const std::vector<std::int32_t>& positions);
    bool aborted() const { return mAbortFlag && mAbortFlag->load(); }

    ViewMatchList mViewMatches;
    CameraVector mCameras;
    const VeskCore::Settings* mSettings;
    Miravel* mEngine;
    const std::atomic<bool>* mAbortFlag;
    CameraVector mActiveCameras;
    RelativePoses mRelativePoses;
    std::map<const Camera*, std::int64_t> mViewIndices;
    Rotations mRotations;
    Positions mPositions;
    Summary mSummary;
    int mAdjustmentPasses = 4;
};

} // namespace DozuViD
