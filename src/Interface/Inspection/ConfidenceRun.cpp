/*
 * Computes confidences for dense clouds in a background job and puts the results into the project
 * as one undoable step. run and recompute make their checks on the GUI thread, hand one of the
 * compute overloads to a JobRunner, and return; a finishing callback then builds the step from the
 * results and pushes it. The project may change in between, so each result carries the cloud it
 * was copied from, and step compares that with what the project holds by then.
 */
#include "Interface/Inspection/ConfidenceRun.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "Commands/BatchCommand.h"
#include "Commands/FilterStereoPointsCommand.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/ConfidenceComputation.h"
#include "VeskCore/Threads/JobControl.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/ConfidenceCalculator.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"

namespace {

// The copies the calculator works on, paired with their clouds.
std::vector<ConfidenceRun::Computed> copiesOf(const std::vector<WorkspaceStereoPointCloudPtr>& clouds)
{
    // Null elements and elements without a cloud are skipped, so the result can be shorter than
    // the input; each entry names its own element and must not be matched by index.
    std::vector<ConfidenceRun::Computed> out;
    for (const WorkspaceStereoPointCloudPtr& element : clouds) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> source = element ? element->getStereoPointCloud() : nullptr;
        if (!source)
            continue;
        out.push_back({element, source,
                       VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(*source))});
    }
    return out;
}

// A free function has no tr(), so the context is spelled out. It is the one Q_DECLARE_TR_FUNCTIONS
// gives the class, which keeps these texts in the same translation context.
QString stepText() { return QCoreApplication::translate("ConfidenceRun", "Compute Confidence"); }

QString sparseMissing()
{
    return QCoreApplication::translate("ConfidenceRun", "The confidence needs the sparse point cloud of the project.");
}

} // namespace

std::vector<WorkspaceStereoPointCloudPtr> ConfidenceRun::cloudsToCompute(const WorkspaceDocument& document)
{
    std::vector<WorkspaceStereoPointCloudPtr> clouds;
    for (const WorkspaceStereoPointCloudPtr& element : getStereoPointClouds(document, false)) {
        const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element->getStereoPointCloud();
        if (!cloud)
            continue;
        const std::vector<float> confidence = cloud->getConfidence();
        // One value beyond the limit keeps a cloud out: 0 and 0.000005 count as not computed, but
        // 0, 0 and 0.2 as computed. all_of is true for an empty list, so a cloud without
        // confidences is included.
        if (std::all_of(confidence.begin(), confidence.end(), [](float v) { return std::abs(v) <= 1e-5f; }))
            clouds.push_back(element);
    }
    return clouds;
}

std::vector<ConfidenceRun::Computed> ConfidenceRun::compute(ConfidenceComputation& computation,
                                                            VeskCore::JobControl& control,
                                                            const std::vector<WorkspaceStereoPointCloudPtr>& clouds)
{
    std::vector<Computed> out = copiesOf(clouds);
    // The computation reads each cloud's own values from its properties.
    std::vector<WorkspaceStereoPointCloudPtr> copies;
    // The wrappers hold the very clouds listed in out, so what the computation writes through them
    // is in out when it returns.
    for (const Computed& c : out)
        copies.push_back(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(c.computed, c.element->getProperties())));
    computation.compute(control, copies);
    return out;
}

std::vector<ConfidenceRun::Computed> ConfidenceRun::compute(const VeskCore::Settings* settings,
                                                            VeskCore::JobControl& control,
                                                            const VeskCore::Pointer0<DozuViD::PointCloud>& sparse,
                                                            const std::vector<WorkspaceStereoPointCloudPtr>& clouds)
{
    if (!sparse)
        throw std::runtime_error(sparseMissing().toStdString());
    std::vector<Computed> out = copiesOf(clouds);
    // Each cloud gets its own calculator on the same settings and progress display. An exception
    // from one ends the loop, so no partial list is returned.
    for (const Computed& c : out) {
        VeskBramor::ConfidenceCalculator calculator(settings, &control.progress(), sparse, c.computed);
        calculator.compute();
    }
    return out;
}

std::unique_ptr<UndoCommand> ConfidenceRun::step(const WorkspaceDocument& document,
                                                 const std::vector<Computed>& computed)
{
    const QString text = stepText();
    auto batch = std::make_unique<BatchCommand>(text, false);
    const QVector<WorkspaceStereoPointCloudPtr> current = getStereoPointClouds(document, true);
    for (const Computed& c : computed) {
        const bool held = std::any_of(current.begin(), current.end(),
                                      [&c](const WorkspaceStereoPointCloudPtr& e) { return e.get() == c.element.get(); });
        // A cloud removed or replaced meanwhile keeps what it has.
        if (!held || c.element->getStereoPointCloud().get() != c.source.get())
            continue;
        batch->addCommand(new FilterStereoPointsCommand(text, c.element, c.computed, true));
    }
    // An empty batch would leave a step without effect on the undo stack; callers take null to
    // mean there is nothing to push.
    if (batch->childCount() == 0)
        return nullptr;
    return batch;
}

void ConfidenceRun::run(const InterfaceServices& services, QDialog* statistics, std::function<void(Outcome)> done)
{
    WorkspaceDocument& document = services.workspaceDocument();
    const std::vector<WorkspaceStereoPointCloudPtr> clouds = cloudsToCompute(document);
    if (clouds.empty()) {
        done(Outcome::NothingToCompute);
        return;
    }
    const int answer = services.showQuestionMessageBox(
        services.window(), tr("Calculation needed"),
        tr("The confidence of one or more dense point clouds need to be updated\nDo you wish to continue?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // No, Cancel and closing the box all end here, with the project unchanged.
    if (answer != QMessageBox::Yes) {
        done(Outcome::Stopped);
        return;
    }
    // The calculator needs the sparse cloud to choose each point's cameras.
    if (document.getNumberOfPointClouds() == 0) {
        services.showWarningMessageBox(sparseMissing());
        done(Outcome::Stopped);
        return;
    }
    // Made here, on the GUI thread: it takes its copy of the settings.
    auto computation = std::make_shared<ConfidenceComputation>(document);
    const JobRunner runner(services, tr("Computing confidence"));
    // The dialog may be destroyed while the job runs; the QPointer is then null, which both uses
    // below test for.
    const QPointer<QDialog> window(statistics);
    // The callbacks can run after this function has returned, so they capture by value: the
    // shared_ptr keeps the computation alive for the job, and the second lambda has its own
    // services, runner and done.
    runner.start(
        &document,
        [computation, clouds](VeskCore::JobControl& control) { return compute(*computation, control, clouds); },
        [services, runner, window, done](VeskCore::JobResult<std::vector<Computed>> result) {
            // result.value is read only past this test. On failure the window's connection to
            // changed is left as it was.
            if (runner.reportFailure(result, tr("The confidence could not be computed"))) {
                done(Outcome::Stopped);
                return;
            }
            WorkspaceDocument& document = services.workspaceDocument();
            // The project's new confidences are the change the window shows:
            // it stays open for this step, and closes on the next one.
            if (window)
                QObject::disconnect(&document, &WorkspaceDocument::changed, window.data(), nullptr);
            // step gives null when every cloud was removed or replaced during the job; nothing is
            // pushed then, and the outcome is still Computed.
            if (std::unique_ptr<UndoCommand> command = step(document, *result.value))
                document.pushCommand(command.release());
            if (QDialog* shown = window.data())
                QObject::connect(&document, &WorkspaceDocument::changed, shown, [shown] {
                    // The window is not closed inside the signal. turn is deleted once control is
                    // back in the event loop, and its destroyed signal then rejects the dialog,
                    // after the other receivers of this change have run. With shown as context
                    // object, nothing is called if the dialog goes first.
                    auto* turn = new QObject;
                    QObject::connect(turn, &QObject::destroyed, shown, [shown] { shown->reject(); });
                    turn->deleteLater();
                });
            done(Outcome::Computed);
        });
}

void ConfidenceRun::recompute(const InterfaceServices& services, std::vector<WorkspaceStereoPointCloudPtr> clouds,
                              std::function<void(bool)> done)
{
    WorkspaceDocument& document = services.workspaceDocument();
    if (document.getNumberOfPointClouds() == 0) {
        services.showWarningMessageBox(sparseMissing());
        done(false);
        return;
    }
    // Only the first sparse cloud is used; the check above is what makes front() valid.
    const VeskCore::Pointer0<DozuViD::PointCloud> sparse = document.pointClouds().front()->getPointCloud();
    // The current settings as they are, copied here on the GUI thread.
    std::shared_ptr<const VeskCore::Settings> settings;
    // Without a settings store the pointer stays null, and compute passes that null on to the
    // calculator.
    if (const SettingsQt* application = services.context().settingsStore())
        settings = std::make_shared<SettingsQt>(*application);
    const JobRunner runner(services, tr("Computing confidence"));
    runner.start(
        &document,
        [settings, sparse, clouds = std::move(clouds)](VeskCore::JobControl& control) {
            return compute(settings.get(), control, sparse, clouds);
        },
        [services, runner, done](VeskCore::JobResult<std::vector<Computed>> result) {
            if (runner.reportFailure(result, tr("The confidence could not be computed"))) {
                done(false);
                return;
            }
            WorkspaceDocument& document = services.workspaceDocument();
            // As in run, a null step pushes nothing and done still gets true.
            if (std::unique_ptr<UndoCommand> command = step(document, *result.value))
                document.pushCommand(command.release());
            done(true);
        });
}
