/*
 * Runs the registration of the two-object ICP wizard. Entering the page shows a summary built from
 * the shared data. start() gathers the objects from the document, computes in a job on copies of
 * them and of the parameters, and then writes the outcome back into the shared data. The command
 * is pushed and the shared data filled before the wizard moves on, because the next page is set up
 * during next().
 */
#include "Interface/Registration/ReraRoraICPWizardRunPage.h"

#include <QPushButton>
#include <QTextEdit>

#include "Interface/Common/JobRunner.h"
#include "Commands/BatchCommand.h"
#include "Interface/Registration/ReraRoraICPRegistration.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

ReraRoraICPWizardRunPage::ReraRoraICPWizardRunPage(ReraRoraICPWizard* wizard)
    : IcpRunPage(wizard, tr("Start")), mWizard(wizard)
{
}

void ReraRoraICPWizardRunPage::initializePage()
{
    // QWizard calls this each time the page is reached with Next, so the summary follows
    // parameters changed after a step back.
    mSummary->setPlainText(ReraRoraICPRegistration::summaryText(*mWizard->sharedData()));
    mStart->setEnabled(true);
}

void ReraRoraICPWizardRunPage::start()
{
    // One run per press: off until the wizard has moved on.
    mStart->setEnabled(false);
    ReraRoraICPWizardSharedData& data = *mWizard->sharedData();
    WorkspaceDocument& document = mWizard->document();
    const QVector<WorkspaceObject> moving = ReraRoraICPRegistration::sideObjects(document, data.movingObjectName);
    const QVector<WorkspaceObject> reference =
        ReraRoraICPRegistration::sideObjects(document, data.referenceObjectName);
    // A copy for the job, which then reads neither the wizard's shared data nor the document; the
    // elements to move are collected here for the same reason.
    const ReraRoraICPWizardSharedData parameters = data;
    const QVector<WorkspaceObject> moved = ReraRoraICPRegistration::movedElements(document, data);
    // The registration, then the moved copies of the elements it moves: the
    // command pushed after it only applies them.
    using Result = std::pair<ReraRoraICPRegistration::Outcome, ReraRoraICPRegistration::MovedCopies>;
    const JobRunner runner(InterfaceServices(document, this), tr("Computing ICP..."));
    const auto run = runner.wait([moving, reference, parameters, moved](VeskCore::JobControl& control) {
        const auto n = static_cast<std::uint32_t>(parameters.randomSamplingLimit);
        Result out;
        out.first = ReraRoraICPRegistration::registerPoints(ReraRoraICPRegistration::samplePoints(moving, n),
                                                            ReraRoraICPRegistration::samplePoints(reference, n),
                                                            parameters);
        // The copies need the finished transformation, so they come second, and a failed
        // registration skips them.
        if (out.first.succeeded)
            out.second = ReraRoraICPRegistration::computeMoved(moved, out.first.transformation, &control.progress());
        return out;
    });
    Result result;
    // Without a value the job itself ended early; its error text then takes the place of the
    // registration's own reason.
    if (run.value)
        result = *run.value;
    else
        result.first.failureReason = QString::fromStdString(run.error());
    const ReraRoraICPRegistration::Outcome& outcome = result.first;

    data.registered = outcome.succeeded;
    data.failureReason = outcome.failureReason;
    // A doubtful alignment moves nothing unless the user takes it.
    if (outcome.succeeded && !outcome.doubt.isEmpty() &&
        !document.context().prompts().askYesNo(outcome.doubt, tr("Apply the transformation anyway?"))) {
        // A declined alignment counts as not registered, with the doubt as its reason, so no
        // command is pushed below.
        data.registered = false;
        data.failureReason = outcome.doubt;
    }
    // Stored in either case; data.registered tells whether the transformation was applied.
    data.transformation = outcome.transformation;
    data.scale = outcome.scale;
    // A registration that failed moves nothing.
    if (data.registered)
        document.pushCommand(ReraRoraICPRegistration::makeCommand(data, result.second));
    mStart->setEnabled(true);
    mWizard->next();
}
