#pragma once
// The constrained bundle adjustment of the open project as a job: a
// snapshot of the oriented cameras, their calibrations, the sparse points
// and (when asked) the control points with known coordinates, taken on the
// GUI thread as private copies; run on any thread, it adjusts the copies
// and leaves the project alone. The result is the command that writes the
// adjusted values into the project, with the summary the dialogs show.
//
// The reprojection error here is the root mean square of the pixel
// distances between the observations and their points' projections, the
// measure of WorkspaceCamera::meanReprojectionError.
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

class BundleAdjustmentCommand;
class WorkspaceDocument;

namespace DozuViD {
class CameraCalibration;
}
namespace VeskCore {
class ProgressBar;
}

class BundleAdjustmentJob {
public:
    struct Options {
        bool adjustInternals = true;
        bool adjustRadialDistortion = true;
        bool adjustTangentialDistortion = false;
        bool useControlPoints = false;
        // The control measurements' threshold (px).
        double constraintConfidence = 1.0;
        double reprojectionThreshold = 3.0;
        int tiePointsPerCamera = 1000;
        int minIterations = 10;
        int maxIterations = 200;
        int outerLoopIterations = 5;
        // Only the cameras of this calibration (null: every oriented one).
        const DozuViD::CameraCalibration* onlyCalibration = nullptr;
    };

    struct Result {
        VeskCore::RunSummary summary;
        double rmsBefore = 0.0;
        double rmsAfter = 0.0;
        int cameras = 0;
        int points = 0;
        int observations = 0;
        int controlPoints = 0;
        int iterations = 0;
        // Summary, RMS before and after, iterations: the text the dialogs
        // show.
        QString text() const;
    };

    // Takes the snapshot (GUI thread).
    BundleAdjustmentJob(const WorkspaceDocument& document, const Options& options);
    ~BundleAdjustmentJob();
    BundleAdjustmentJob(const BundleAdjustmentJob&) = delete;
    BundleAdjustmentJob& operator=(const BundleAdjustmentJob&) = delete;

    // Why nothing can run (no oriented camera, no observation), else empty.
    QString problem() const;

    // Adjusts the copies (any thread; once).
    const Result& run(VeskCore::ProgressBar* progress);
    const Result& result() const { return mResult; }

    // The adjusted calibration of the first camera, a copy of its own
    // (after a successful run).
    VeskCore::Pointer0<DozuViD::CameraCalibration> adjustedCalibration() const;

    // After a successful run: the edit that writes the result into the
    // project, the control points triangulated again with the adjusted
    // cameras (the caller pushes it); null otherwise.
    std::unique_ptr<BundleAdjustmentCommand> takeCommand(const QString& text);

private:
    struct Snapshot;
    std::unique_ptr<Snapshot> mSnapshot;
    Options mOptions;
    Result mResult;
};
