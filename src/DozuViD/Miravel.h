#pragma once
// The structure-from-motion engine: one object per orientation job. It keeps
// the cameras that can be processed, runs its stages in a fixed order on the
// caller's thread (matching, hierarchical reconstruction, finalisation,
// colouring, georeferencing; or matching and triangulation for known
// orientations) and leaves oriented cameras and one sparse point cloud.
//
// A run works on an overlay of the caller's settings store: values that the
// stages pass to each other during the run (preemptive matching switched
// off, cluster-size limits, the pre-reconstruction switch) go into the
// overlay and are discarded when the run ends, so the caller's store is
// never written. Calibration flags the reconstruction clears for its own
// work are given back when it ends.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace DozuViD {

class Camera;
class MiravelSettingsOverlay;
class Point;
class PointCloud;
class ViewCluster;
class ViewMatch;

class Miravel {
public:
    using CameraList = std::vector<VeskCore::Pointer0<Camera>>;
    using ViewMatchList = std::vector<VeskCore::Pointer0<ViewMatch>>;
    struct MergeRecord {
        std::int32_t first;
        std::int32_t second;
        double distance;
    };
    // How georeferencing ended after the last full run.
    enum class GeoreferenceStatus {
        NotRequested,     // fewer than three constraints of every kind
        ConstrainedAdjustment,
        ControlPoints,
        CameraPositions,
        Failed            // constraints were given but none could be applied
    };

    Miravel(const CameraList& cameras, const VeskCore::Settings* settings, VeskCore::ProgressBar* progress);
    virtual ~Miravel();
    Miravel(const Miravel&) = delete;
    Miravel& operator=(const Miravel&) = delete;

    // --- runs --------------------------------------------------------------
    bool runPipeline();
    bool runTriangulation(bool adjust);
    bool runFromMatches(const ViewMatchList& matches);
    // The driver's name for the run on cameras of known orientation.
    bool runFromImportedMatching(bool adjust) { return runTriangulation(adjust); }

    void abort() { mAbort = true; }
    bool isAborted() const { return mAbort; }
    void pause() { mPause = true; }
    void resume() { mPause = false; }
    bool isPaused() const { return mPause; }
    bool isSuccessful() const { return mSuccess; }

    // --- results -----------------------------------------------------------
    PointCloud* getPointCloud() const;
    CameraList getCameras() const { return mCameras; }
    std::vector<Camera*> getOrientedCameras() const;
    std::vector<MergeRecord> getMergeHistory() const { return mMergeHistory; }
    const ViewMatchList& getViewMatches() const { return mViewMatches; }
    ViewMatchList& getViewMatches() { return mViewMatches; }
    GeoreferenceStatus getGeoreferenceStatus() const { return mGeoreferenceStatus; }
    // The last run ("Orientation"), beside its bool: termination, the line
    // for the user, and the matching, reconstruction (or triangulation) and
    // georeferencing stages with their times and counts.
    const VeskCore::RunSummary& summary() const { return mSummary; }
    // The text a driver shows for the georeferencing outcome.
    static const char* georeferenceStatusText(GeoreferenceStatus status);

    void setPointConstraints(const std::vector<PointConstraint>& constraints) { mPointConstraints = constraints; }
    void setCameraConstraints(const std::vector<CameraConstraint>& constraints) { mCameraConstraints = constraints; }

    // --- stages (members so that they share the run's data) ---------------
    bool runMultimatchFull();
    bool runMultimatchKnownPoses();
    bool extractKeypoints();
    Eigen::MatrixXd findNeighborViews();
    Eigen::MatrixXd findNeighborViewsByCenters();
    bool matchViews(Eigen::MatrixXd& scores, bool robustVerification, bool guidedMatching);
    bool buildTracks();
    bool reconstructHierarchically();
    bool finalizeReconstruction(std::list<ViewCluster*>& clusters);
    void colorPoints();
    bool triangulateTracks(bool adjust);

    // Matching exchange files in the temporary folder.
    bool exportMatching();
    bool importMatching();
    bool exportMatchingBTG();
    bool importMatchingBTG();
    bool exportMatchingForMatlab();
    bool importBinaryMatching();
    bool importBundlerMatching();
    bool importOrimaMatching();
    bool importOstrelMatching();

    // Diagnostic files (written by MiravelIODebug).
    void saveKeypointImages() const;
    void saveMatchImages() const;
    void saveFinalMatchImages() const;
    void exportSparseCloud(const ViewCluster* cluster) const;

    // Automatic neighbour count for m photographs.
    static int automaticMatchViews(int m);

    // The settings the stages read and write: an overlay of the caller's
    // store, renewed when a run starts and emptied when it ends.
    VeskCore::Settings* settings() const;
    VeskCore::ProgressBar* progress() const { return mProgress; }
    const std::atomic<bool>* abortFlag() const { return &mAbort; }
    const std::atomic<bool>* pauseFlag() const { return &mPause; }
    // Tests the abort flag, then waits while paused; false when aborted.
    bool checkpoint() const;

private:
    // runPipeline's stages, on the photographs in their content order.
    bool runPipelineInContentOrder();
    void beginRun();
    void endRun();
    // endRun, and the summary's end: aborted, failed with the text, or
    // success with the oriented cameras and points; returns ok.
    bool endRun(bool ok, const std::string& failure);
    // Adds a stage that began at the last mark (the run's start, or the
    // previous stage's end).
    VeskCore::StageSummary& addStage(const char* name);
    bool georeference();
    bool constrainedAdjustment();
    bool transformWorld(Eigen::MatrixXd correspondences, int columns);
    void reportDevices() const;

    CameraList mCameras;
    ViewMatchList mViewMatches;
    std::vector<MergeRecord> mMergeHistory;
    VeskCore::Pointer0<PointCloud> mPointCloud;
    std::atomic<bool> mSuccess{false};
    std::atomic<bool> mAbort{false};
    std::atomic<bool> mPause{false};
    const VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
    std::vector<PointConstraint> mPointConstraints;
    std::vector<CameraConstraint> mCameraConstraints;
    std::unique_ptr<MiravelSettingsOverlay> mRunSettings;
    GeoreferenceStatus mGeoreferenceStatus = GeoreferenceStatus::NotRequested;
    VeskCore::RunSummary mSummary;
    // What the final adjustment refused of the refined intrinsics; the
    // summary's message ends with it.
    std::vector<std::string> mIntrinsicsRefusals;
    double mRunStart = 0.0;
    double mStageStart = 0.0;
};

} // namespace DozuViD
