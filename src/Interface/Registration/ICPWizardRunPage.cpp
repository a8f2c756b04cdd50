#include "Interface/Registration/ICPWizardRunPage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "Commands/BatchCommand.h"
#include "Interface/Registration/ICPWizard.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

struct ICPWizardRunPage::State {
    MultiIcpRegistration::Problem problem;
};

ICPWizardRunPage::ICPWizardRunPage(ICPWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard), mState(new State)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Run"));
    auto* group = new QGroupBox(tr("Summary"), this);
    mSummary = new QTextEdit(group);
    mSummary->setObjectName("SummaryTextEdit");
    mSummary->setReadOnly(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(mSummary);
    mStart = new QPushButton(tr("Start!"), this);
    mStart->setObjectName("StartButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(mStart);
    connect(mStart, &QPushButton::clicked, this, &ICPWizardRunPage::onStartButtonClicked);
}

ICPWizardRunPage::~ICPWizardRunPage() = default;

void ICPWizardRunPage::initializePage()
{
    ICPWizardSharedData& data = *mWizard->sharedData();
    VeskCore::ProgressBar& progress = mWizard->document().context().progress();
    const QByteArray text = tr("Working...").toUtf8();
    progress.start(text.constData(), false, false);
    progress.resetTicks(0, text.constData());
    const QVector<WorkspaceObject> structured = data.structuredObjects;
    const QVector<WorkspaceObject> elements = IcpPointSets::structuredElements(mWizard->document(), structured);
    const QVector<WorkspaceObject> unstructured = data.unstructuredObjects;
    const int limit = data.randomSamplingLimit;
    using Prepared = QPair<MultiIcpRegistration::Problem, QVector<MultiIcpRegistration::Pairing>>;
    QVector<MultiIcpRegistration::Pairing> pairings = data.pairingObjects;
    const Prepared prepared =
        waitForFutureWithEventLoop(QtConcurrent::run([structured, elements, unstructured, pairings, limit]() mutable {
            MultiIcpRegistration::Problem problem =
                MultiIcpRegistration::prepare(structured, elements, unstructured, pairings, limit);
            return Prepared(problem, pairings);
        }));
    mState->problem = prepared.first;
    if (prepared.second.size() == data.pairingObjects.size())
        data.pairingObjects = prepared.second;
    progress.finish();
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

void ICPWizardRunPage::onStartButtonClicked()
{
    mStart->setEnabled(false);
    const ICPWizardSharedData data = *mWizard->sharedData();
    WorkspaceDocument& document = mWizard->document();
    VeskCore::ProgressBar& progress = document.context().progress();
    const QByteArray text = tr("Computing ICP...").toUtf8();
    progress.start(text.constData(), true, false);
    progress.resetGlobalTicks(static_cast<unsigned int>(data.pairingObjects.size() + 1), text.constData());
    progress.resetTicks(0, text.constData());

    MultiIcpRegistration::Parameters parameters;
    parameters.iterations = data.iterations;
    parameters.absoluteError = data.absoluteError;
    parameters.relativeError = data.relativeError;
    parameters.distance = data.distance;
    parameters.upAxisCode = MultiIcpRegistration::upAxisCode(data.forceVerticalAxis, document.context().settings());

    const MultiIcpRegistration::Problem problem = mState->problem;
    const QVector<MultiIcpRegistration::Pairing> pairings = data.pairingObjects;
    const QVector<WorkspaceObject> unstructured = data.unstructuredObjects;
    VeskCore::ProgressBar* display = &progress;
    using Result = std::pair<MultiIcpRegistration::Summary, MultiIcpRegistration::MovedCopies>;
    // Both stages, then the moved copies the command only applies.
    const Result result =
        waitForFutureWithEventLoop(QtConcurrent::run([problem, pairings, parameters, unstructured, display] {
            Result out;
            out.first = MultiIcpRegistration::run(problem, pairings, parameters, display);
            if (out.first.succeeded)
                out.second = MultiIcpRegistration::computeMoved(problem, out.first.transformations, unstructured);
            return out;
        }));
    if (!result.first.succeeded) {
        // Also what the worker threw: nothing is applied.
        mWizard->services().showWarningMessageBox(MultiIcpRegistration::failureText());
        progress.finish();
        mStart->setEnabled(true);
        return;
    }
    progress.updateGlobal(text.constData());
    mWizard->sharedData()->converged = result.first.converged;
    mWizard->sharedData()->globalIterations = result.first.globalIterations;
    document.pushCommand(MultiIcpRegistration::makeCommand(problem, result.first.transformations,
                                                           data.structuredObjects, data.referenceName,
                                                           result.second));
    progress.finish();
    mStart->setEnabled(true);
    mWizard->next();
}
