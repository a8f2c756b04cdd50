#pragma once
// The agglomerative clustering of the incremental reconstruction: every
// pair of clusters gets a distance, and the closest pair that the
// constraints allow is merged, again and again, until none can be. The
// sequential constraint (once a cluster of several views exists, only
// single views join, one at a time) and the same-intrinsics constraint
// (pre-reconstruction only) are relaxed, with a log line, only when nothing
// else can merge. Every merge is recorded (survivor id, absorbed id,
// distance).
#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "DozuViD/Clusterization/ClusterDistance.h"
#include "DozuViD/Clusterization/ViewCluster.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Linkage {
public:
    struct MergeStep {
        std::int32_t survivorId;
        std::int32_t absorbedId;
        double distance;
    };

    // One cluster per camera when clusters is empty; the clusters stay the
    // caller's (run returns the survivors; absorbed ones are deleted here).
    // The run stops at the next step once the engine's abort flag (may be
    // null) is set.
    Linkage(const std::atomic<bool>* abortFlag, ViewCluster::ViewMatchList viewMatches, ViewCluster::CameraVector cameras,
            std::list<ViewCluster*> clusters, const VeskCore::Settings* settings);
    virtual ~Linkage();
    Linkage(const Linkage&) = delete;
    Linkage& operator=(const Linkage&) = delete;

    std::list<ViewCluster*> run(VeskCore::ProgressBar* progress);
    std::vector<MergeStep> getMergeRecord() const { return mMergeRecord; }
    std::vector<MergeStep> getMergeHistory() const { return mMergeRecord; }

private:
    double distanceOf(const ClusterDistance* pair);
    bool mayMerge(ViewCluster* a, ViewCluster* b, double v) const;

    ViewCluster::ViewMatchList mViewMatches;
    PairMatches mViewMatchIndex;
    ViewCluster::CameraVector mCameras;
    std::list<ViewCluster*> mClusters;
    std::list<ClusterDistance*> mPendingPairs;
    std::int32_t mPairCount = 0;
    std::vector<MergeStep> mMergeRecord;
    std::int32_t mSearchRange = 1;
    const std::atomic<bool>* mAbortFlag;
    double mNoResortLevel;
    double mMergeThreshold = 3.0;
    bool mSequentialMode = true;
    bool mSequentialActive = false;
    bool mPreReconstructionStep = false;
    bool mSameIntrinsics = false;
    std::int32_t mCamerasToFixIntrinsics = 0;
    std::int32_t mProgressTotal = 0;
};

} // namespace DozuViD
