#pragma once
// The reconstruction chain: orientation, dense cloud, mesh (with its
// refinement) and texture, each phase on its own driver (EngineDriverQt) in
// that order. A phase runs when it is chosen and its precondition holds
// (the dense cloud needs an orientation's sparse cloud, the mesh a dense
// cloud, the texture a mesh); one that does not hold is skipped. Each
// phase's driver pushes its own command that adds its results (one undo
// step) and leaves its RunSummary; a phase that fails ends the chain.
//
// The chain lives on the document's thread and runs from its event loop:
// start() returns at once, finished() ends the run. Its owner fits it to its
// road through two hooks: before a phase (a preset applied to the store, the
// photographs imported, the view's rendering stopped; false fails the phase)
// and after a phase (the project saved, the wizard told; false ends the
// chain). The drivers read the store the chain was given.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

class EngineDriverQt;
class SettingsQt;
class WorkspaceDocument;

class ReconstructionChain : public QObject {
    Q_OBJECT
public:
    enum class Phase { Orientation, DenseCloud, Mesh, Texture };
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;
    using CameraList = std::vector<CameraPtr>;

    struct Options {
        bool orientation = true;
        bool denseCloud = true;
        bool mesh = true;
        bool texture = true;
        // Every job's thread budget; 0 takes the process's.
        int threads = 0;
    };
    // What the orientation takes.
    struct OrientationInput {
        CameraList cameras;
        bool knownCameraParameters = false;
        std::vector<DozuViD::PointConstraint> pointConstraints;
        std::vector<DozuViD::CameraConstraint> cameraConstraints;
        QString projectionMethod;
    };
    // What the phases made so far (each the next phase's input).
    struct Results {
        CameraList orientedCameras;
        VeskCore::Pointer0<DozuViD::PointCloud> sparseCloud;
        std::vector<std::string> skippedPhotos;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> denseCloud;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh;
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedMesh;
    };
    // A phase that ran a driver and how it ended.
    struct PhaseRun {
        Phase phase;
        bool succeeded = false;
        VeskCore::RunSummary summary;
    };
    using BeforePhase = std::function<bool(Phase)>;
    using AfterPhase = std::function<bool(const PhaseRun&)>;

    ReconstructionChain(WorkspaceDocument& document, SettingsQt& settings);
    // Aborts a phase that still runs and waits for it.
    ~ReconstructionChain() override;

    void setOptions(const Options& options) { mOptions = options; }
    const Options& options() const { return mOptions; }
    OrientationInput& orientationInput() { return mOrientation; }
    void setBeforePhase(BeforePhase hook) { mBefore = std::move(hook); }
    void setAfterPhase(AfterPhase hook) { mAfter = std::move(hook); }

    // Runs the chosen phases from the first; does nothing while a run goes
    // on. Every run starts from empty results.
    void start();
    // From any thread: the running phase is terminated and no later phase
    // starts (also in a run started later); the phase's summary then ends
    // as aborted with the reason.
    void abort(const std::string& reason);
    bool isRunning() const { return mRunning; }
    bool aborted() const { return mAborted; }

    const Results& results() const { return mResults; }
    // The phases that ran, in their order.
    const QVector<PhaseRun>& runs() const { return mRuns; }
    // The phase that failed (its hook or its driver) when the last run
    // failed.
    bool failed() const { return mFailed; }
    Phase failedPhase() const { return mFailedPhase; }

    // Whether the phase is chosen and its input is there.
    bool wanted(Phase phase) const;
    bool ready(Phase phase) const;
    // The phase's settings group, as the batch files name it ("Miravel",
    // "Stereo", "Surface", "Texture").
    static QString groupName(Phase phase);

signals:
    // After the last phase, or the one that failed.
    void finished(bool succeeded);

private:
    // Runs the first phase from the given one that is chosen and ready;
    // ends the chain when none is left.
    void runFrom(int index);
    EngineDriverQt* makeDriver(Phase phase);
    void onDriverFinished();
    void takeResults(Phase phase, EngineDriverQt& driver);
    void end(bool succeeded);

    WorkspaceDocument& mDocument;
    SettingsQt& mSettings;
    Options mOptions;
    OrientationInput mOrientation;
    BeforePhase mBefore;
    AfterPhase mAfter;
    Results mResults;
    QVector<PhaseRun> mRuns;
    int mIndex = 0;
    bool mRunning = false;
    bool mFailed = false;
    Phase mFailedPhase = Phase::Orientation;

    std::atomic<bool> mAborted{false};
    std::string mAbortReason;
    std::mutex mDriverLock;
    std::unique_ptr<EngineDriverQt> mDriver;
};
