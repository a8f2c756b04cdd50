/*
 * Runs the Multi-ICP registration in two jobs joined by mState. Entering the page prepares a
 * problem from the shared record and puts the pairings that come back with it into the record;
 * Start passes that problem and those pairings to the second job. The jobs get their input as
 * captured values and return results, and the document changes only afterwards, through one
 * command. The page must therefore be entered before start() runs, and again when the chosen
 * objects change.
 */
#include "Interface/Registration/ICPWizardRunPage.h"

#include <QPushButton>
#include <QTextEdit>

#include "Interface/Common/JobRunner.h"
#include "Commands/BatchCommand.h"
#include "Interface/Registration/ICPWizard.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

// The prepared problem, kept between entering the page and Start; each entry replaces it.
struct ICPWizardRunPage::State {
    MultiIcpRegistration::Problem problem;
};

ICPWizardRunPage::ICPWizardRunPage(ICPWizard* wizard)
    : IcpRunPage(wizard, tr("Start!")), mWizard(wizard), mState(new State)
{
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares State.
ICPWizardRunPage::~ICPWizardRunPage() = default;

void ICPWizardRunPage::initializePage()
{
    ICPWizardSharedData& data = *mWizard->sharedData();
    const QVector<WorkspaceObject> structured = data.structuredObjects;
    const QVector<WorkspaceObject> elements = IcpPointSets::structuredElements(mWizard->document(), structured);
    const QVector<WorkspaceObject> unstructured = data.unstructuredObjects;
    const int limit = data.randomSamplingLimit;
    using Prepared = QPair<MultiIcpRegistration::Problem, QVector<MultiIcpRegistration::Pairing>>;
    QVector<MultiIcpRegistration::Pairing> pairings = data.pairingObjects;
    const JobRunner runner(mWizard->services(), tr("Working..."));
    // mutable lets prepare change the captured pairings, which come back with the problem.
    const auto computed = runner.wait([structured, elements, unstructured, pairings, limit]() mutable {
        MultiIcpRegistration::Problem problem =
            MultiIcpRegistration::prepare(structured, elements, unstructured, pairings, limit);
        return Prepared(problem, pairings);
    });
    runner.reportFailure(computed, tr("The registration was not prepared"), this);
    const Prepared prepared = computed.value ? *computed.value : Prepared();
    mState->problem = prepared.first;
    // The problem and the pairings belong together, so the returned list replaces the record's.
    // After a failed job the returned list is empty: with three pairings chosen, 0 differs from 3
    // and the user's choices stay.
    if (prepared.second.size() == data.pairingObjects.size())
        data.pairingObjects = prepared.second;
    mSummary->setPlainText(summaryText());
    mStart->setEnabled(true);
}

QString ICPWizardRunPage::summaryText() const
{
    const ICPWizardSharedData& data = *mWizard->sharedData();
    QString text = tr("Max Iterations: %1").arg(data.iterations) + "\n" +
                   tr("Relative Error threshold: %1").arg(data.relativeError) + "\n" +
                   tr("Absolute Error threshold: %1").arg(data.absoluteError) + "\n" +
                   tr("Reference Object: %1").arg(data.referenceName) + "\n";
    for (const auto& pairing : data.pairingObjects)
        text += tr("- %1 will move to %2").arg(pairing.first.displayName(), pairing.second.displayName()) + "\n";
    return text;
}

void ICPWizardRunPage::start()
{
    // Off while the job runs, so a second click cannot start another; both ways out turn it on
    // again.
    mStart->setEnabled(false);
    const ICPWizardSharedData data = *mWizard->sharedData();
    WorkspaceDocument& document = mWizard->document();
    const QByteArray text = tr("Computing ICP...").toUtf8();

    MultiIcpRegistration::Parameters parameters;
    parameters.iterations = data.iterations;
    parameters.absoluteError = data.absoluteError;
    parameters.relativeError = data.relativeError;
    parameters.distance = data.distance;
    parameters.upAxisCode = MultiIcpRegistration::upAxisCode(data.forceVerticalAxis, document.context().settings());

    const MultiIcpRegistration::Problem problem = mState->problem;
    const QVector<MultiIcpRegistration::Pairing> pairings = data.pairingObjects;
    const QVector<WorkspaceObject> unstructured = data.unstructuredObjects;
    using Result = std::pair<MultiIcpRegistration::Summary, MultiIcpRegistration::MovedCopies>;
    // Both stages, then the moved copies the command only applies.
    const auto run =
        JobRunner(mWizard->services(), tr("Computing ICP..."))
            .withStages()
            .wait([problem, pairings, parameters, unstructured, text](VeskCore::JobControl& control) {
                VeskCore::ProgressBar* display = &control.progress();
                // One step per pairing and one more for the end: three pairings give four, and
                // updateGlobal below takes the last after the moved copies.
                display->resetGlobalTicks(static_cast<unsigned int>(pairings.size() + 1), text.constData());
                Result out;
                out.first = MultiIcpRegistration::run(problem, pairings, parameters, display);
                // A failed run skips the copies; start() then returns before it would use them.
                if (out.first.succeeded)
                    out.second = MultiIcpRegistration::computeMoved(problem, out.first.transformations, unstructured);
                display->updateGlobal(text.constData());
                return out;
            });
    if (!run.value || !run.value->first.succeeded) {
        // The run's own reason, or what the worker threw: nothing is applied.
        const QString failure = run.value ? run.value->first.message
                                          : tr("The registration stopped: %1").arg(QString::fromStdString(run.error()));
        mWizard->services().showWarningMessageBox(failure);
        mStart->setEnabled(true);
        return;
    }
    const Result& result = *run.value;
    // The results page reads these fields when next() initializes it, and measures the registered
    // objects there, so the record and the command both come before next().
    mWizard->sharedData()->converged = result.first.converged;
    mWizard->sharedData()->registrationMessage = result.first.message;
    mWizard->sharedData()->globalIterations = result.first.globalIterations;
    document.pushCommand(MultiIcpRegistration::makeCommand(problem, result.first.transformations,
                                                           data.structuredObjects, data.referenceName,
                                                           result.second));
    mStart->setEnabled(true);
    // isComplete() keeps the Next button off, so the page advances from code; QWizard::next() asks
    // validatePage(), not isComplete().
    mWizard->next();
}
