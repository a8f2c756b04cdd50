#pragma once
// The confidence of dense clouds, an edit like any other: computed as a job
// on copies of the clouds (a worker never writes a cloud of the project),
// then one "Compute Confidence" step swaps the copies in, and undo swaps the
// clouds back.
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class ConfidenceComputation;
class InterfaceServices;
class QDialog;
class UndoCommand;
class WorkspaceDocument;
namespace VeskCore {
class JobControl;
class Settings;
} // namespace VeskCore

class ConfidenceRun {
    Q_DECLARE_TR_FUNCTIONS(ConfidenceRun)
public:
    // A cloud of the project and its copy with the confidence computed.
    struct Computed {
        WorkspaceStereoPointCloudPtr element;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> source;
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> computed;
    };

    // The dense clouds with visibility whose confidences are all within
    // 1e-5 of 0, in list order.
    static std::vector<WorkspaceStereoPointCloudPtr> cloudsToCompute(const WorkspaceDocument& document);

    enum class Outcome { NothingToCompute, Computed, Stopped };
    // With clouds to compute: asks first, and on Yes computes them (each
    // with its own window size, resolution and neighbour count) and pushes
    // the step. The statistics window, when given, stays open through that
    // step and closes on the next change of the project. A refusal, a
    // project without its sparse cloud or a failed run (its reason shown)
    // is Stopped. done runs on the GUI thread: at once unless a job runs,
    // and not after the document is gone.
    static void run(const InterfaceServices& services, QDialog* statistics, std::function<void(Outcome)> done);

    // Recomputes the clouds with the settings as they are (the confidence of
    // the shown clouds), as one step; done(true) once it is pushed, false
    // when the project has no sparse cloud or the run failed (said why).
    static void recompute(const InterfaceServices& services, std::vector<WorkspaceStereoPointCloudPtr> clouds,
                          std::function<void(bool)> done);

    // The jobs (any thread, progress on the job's display): the copies
    // computed by the computation (made on the GUI thread, it holds its copy
    // of the settings) or by the calculator with the settings given. A
    // failure throws its reason.
    static std::vector<Computed> compute(ConfidenceComputation& computation, VeskCore::JobControl& control,
                                         const std::vector<WorkspaceStereoPointCloudPtr>& clouds);
    static std::vector<Computed> compute(const VeskCore::Settings* settings, VeskCore::JobControl& control,
                                         const VeskCore::Pointer0<DozuViD::PointCloud>& sparse,
                                         const std::vector<WorkspaceStereoPointCloudPtr>& clouds);
    // The step (GUI thread) for the clouds still in the project and
    // unchanged since they were copied; null when none is.
    static std::unique_ptr<UndoCommand> step(const WorkspaceDocument& document, const std::vector<Computed>& computed);
};
