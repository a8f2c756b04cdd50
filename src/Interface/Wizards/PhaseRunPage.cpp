#include "Interface/Wizards/PhaseRunPage.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceView.h"

PhaseRunPage::PhaseRunPage(QWizard* wizard, const InterfaceServices& services) : StyledWizardPage(wizard), mServices(services)
{
    mRunButton = new QPushButton(tr("Run"), this);
    mRunButton->setObjectName("Run");
    mSummary = new QTextEdit(this);
    mSummary->setObjectName("SessionSummary");
    mSummary->setReadOnly(true);
    auto* group = new QGroupBox(tr("Session summary"), this);
    group->setContentsMargins(30, 30, 30, 30);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(mSummary);

    mLayout = new QVBoxLayout(this);
    mLayout->addWidget(mRunButton);
    mLayout->addSpacing(20);
    mLayout->addWidget(group);

    // Back from the last page after a run that did not succeed: QWizard
    // does not initialise a page it returns to, so the driver of the next
    // run is prepared here, from the settings as they are now.
    if (wizard)
        connect(wizard, &QWizard::currentIdChanged, this, [this](int id) {
            QWizard* host = this->wizard();
            if (host && host->page(id) == this && !mDriver && !mRunning &&
                mLastSummary.termination != VeskCore::RunSummary::Termination::NotRun)
                initializePage();
        });
}

// A driver still held (prepared, or running when the wizard goes away) is
// deleted with the page, a running one aborted and waited for; the view
// renders again.
PhaseRunPage::~PhaseRunPage()
{
    mDriver.reset();
    if (mRunning)
        mServices.context().viewport().startRendering();
}

SettingsQt* PhaseRunPage::applicationSettings() const
{
    return mServices.settingsStore();
}

void PhaseRunPage::setSummaryText(const QString& text)
{
    mSummary->setText(text);
    mSummary->setFont(QFont(QStringLiteral("Courier New"), 12));
}

void PhaseRunPage::setDriver(std::unique_ptr<EngineDriverQt> driver) { mDriver = std::move(driver); }

void PhaseRunPage::clearDriver() { mDriver.reset(); }

void PhaseRunPage::startDriver(std::function<void()> onFinished)
{
    if (!mDriver || mRunning)
        return;
    mRunning = true;
    mRunButton->setEnabled(false);
    mServices.context().viewport().stopRendering();
    // Queued: the driver's own queued hand-over of its results comes first.
    connect(mDriver.get(), &EngineDriverQt::finished, this, onFinished, Qt::QueuedConnection);
    mDriver->start(QThread::InheritPriority);
    // A driver that refused to start never finishes: end the run all the same.
    if (!mDriver->isRunning() && !mDriver->isFinished())
        QTimer::singleShot(0, this, onFinished);
}

void PhaseRunPage::showOnly(const WorkspaceObject& element) const
{
    mServices.context().viewport().showOnly(element);
}

const PhaseRunPage* PhaseRunPage::of(const QWizard* wizard)
{
    if (!wizard)
        return nullptr;
    for (int id : wizard->pageIds())
        if (const auto* run = qobject_cast<const PhaseRunPage*>(wizard->page(id)))
            return run;
    return nullptr;
}

void PhaseRunPage::endRun()
{
    mLastSummary = mDriver ? mDriver->summary() : VeskCore::RunSummary();
    clearDriver();
    if (QWizard* host = wizard())
        host->next();
    mServices.context().viewport().startRendering();
    mRunning = false;
    mRunButton->setEnabled(true);
    mServices.autosave(true);
}
