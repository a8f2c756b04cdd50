/*
 * Collects the adjustment's settings from a parameter panel, runs the job behind a progress
 * display and shows its text in a read-only report. The constructor decides once, from the
 * document as it is then, whether the control point option and the note about dense data appear. A
 * click on Run goes to runAdjustment, which checks the job, waits for its worker and only after a
 * double success hands a command to the document. The dialog stays open afterwards, so the user
 * can change values and run again.
 */
#include "Interface/Calibration/BundleAdjustmentDialog.h"

#include "Interface/Common/ModalOpen.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Commands/BundleAdjustmentCommand.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/Calibration/BundleAdjustmentJob.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Counts the points with known coordinates, a null entry counting as zero. Two known points out of
// five give false, three give true.
bool hasKnownControlPoints(const WorkspaceDocument& document)
{
    int known = 0;
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        known += point && point->hasKnownCoordinates() ? 1 : 0;
    return known >= 3;
}

} // namespace

BundleAdjustmentDialog::BundleAdjustmentDialog(const InterfaceServices& services, QWidget* parent)
    : QDialog(parent), mServices(services),
      mParameters(new BAParametersWidget(false, hasKnownControlPoints(services.workspaceDocument()), true, this)),
      mReport(new QPlainTextEdit(this)), mRun(new QPushButton(tr("Run"), this))
{
    setObjectName("BundleAdjustmentDialog");
    setWindowTitle(tr("Optimize Cameras Parameters"));
    // The control points take part only when at least three have known
    // coordinates.
    mParameters->useControlPointsBox()->setEnabled(hasKnownControlPoints(services.workspaceDocument()));
    mReport->setReadOnly(true);
    mReport->setPlaceholderText(tr("Press Run to adjust the oriented cameras and the sparse points."));
    mRun->setObjectName("Run");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role ties Run to neither accept nor reject, so a click leaves the dialog open for
    // the report; only Close ends it.
    buttons->addButton(mRun, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mRun, &QPushButton::clicked, this, [this] { runAdjustment(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mParameters);
    const WorkspaceDocument& document = services.workspaceDocument();
    // The three counts are added up, so a single dense cloud, mesh or textured mesh is enough to
    // bring up the note.
    if (getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true) +
            getNumberOfStereoTexturedMeshes(document) >
        0) {
        auto* note = new QLabel(tr("The dense clouds and meshes stay where they are: the adjustment moves the "
                                   "cameras and the sparse points only."),
                                this);
        note->setObjectName("DenseNote");
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addWidget(new QLabel(tr("Result:"), this));
    layout->addWidget(mReport, 1);
    layout->addWidget(buttons);
    resize(520, 560);
}

BundleAdjustmentDialog::~BundleAdjustmentDialog() = default;

bool BundleAdjustmentDialog::runAdjustment()
{
    WorkspaceDocument& document = mServices.workspaceDocument();
    BundleAdjustmentJob::Options options;
    options.adjustInternals = mParameters->adjustInternals();
    options.adjustRadialDistortion = mParameters->adjustRadialDistortion();
    options.adjustTangentialDistortion = mParameters->adjustTangentialDistortion();
    // The box can be checked and yet disabled, as the constructor disables it without enough known
    // points; both must hold before the points are used.
    options.useControlPoints = mParameters->useControlPoints() && mParameters->useControlPointsBox()->isEnabled();
    options.constraintConfidence = mParameters->constraintConfidence();
    options.reprojectionThreshold = mParameters->reprojectionThreshold();
    options.tiePointsPerCamera = mParameters->tiePointsPerCamera();
    options.minIterations = mParameters->minIterations();
    options.maxIterations = mParameters->maxIterations();
    options.outerLoopIterations = mParameters->outerLoopIterations();
    // The job lives on this stack frame. The worker gets a plain pointer to it, which stays valid
    // because wait() returns before the frame ends.
    BundleAdjustmentJob adjustment(document, options);
    BundleAdjustmentJob* job = &adjustment;
    // Asked before any worker starts: a non-empty text means the job can't run, and the function
    // leaves with the document untouched.
    const QString problem = job->problem();
    if (!problem.isEmpty()) {
        mReport->setPlainText(problem);
        mServices.showErrorMessageBox(problem, this);
        return false;
    }
    // Disabled for the length of the wait, so a second click can't start another adjustment on the
    // same document.
    mRun->setEnabled(false);
    // The worker sees the job only while the wait lasts: the snapshot's
    // references to the project are let go here, on the GUI thread.
    const auto run = JobRunner(mServices, tr("Optimize Cameras Parameters"))
                         .wait([job](VeskCore::JobControl& control) { job->run(&control.progress()); });
    mRun->setEnabled(true);
    const BundleAdjustmentJob::Result& result = job->result();
    // Set before the outcome is tested, so a failed run leaves its text in the report too.
    mReport->setPlainText(result.text());
    // Two separate failures: the worker itself may fail, with its message in run.error(), or it
    // may finish while the adjustment reports no success, with the message in the summary.
    if (!run.succeeded() || !result.summary.succeeded()) {
        mServices.showErrorMessageBox(
            tr("The bundle adjustment failed: %1")
                .arg(QString::fromStdString(run.succeeded() ? result.summary.message : run.error())),
            this);
        return false;
    }
    // release() gives up the smart pointer's ownership, so the document's command handling takes
    // over the command. No other path through this function pushes anything.
    document.pushCommand(job->takeCommand(tr("Optimize Cameras Parameters")).release());
    return true;
}

void BundleAdjustmentDialog::open(const InterfaceServices& services)
{
    runModalOn<BundleAdjustmentDialog>(services);
}
