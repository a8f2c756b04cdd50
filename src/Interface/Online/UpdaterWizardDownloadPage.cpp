/*
 * Downloads the installer and tracks the result in mState, which isComplete() and nextId() both
 * read. Entering the page starts the transfer; the manager's signals move the bar and settle the
 * state as Complete or Failed. Closing the program is left to the callback passed in.
 */
#include "Interface/Online/UpdaterWizardDownloadPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Online/UpdaterWizard.h"

UpdaterWizardDownloadPage::UpdaterWizardDownloadPage(UpdateManager& manager, std::function<void()> closeProgram,
                                                     QWidget* parent)
    : StyledWizardPage(parent), mManager(manager), mCloseProgram(std::move(closeProgram))
{
    setStyledTitle(QCoreApplication::translate("QCoreApplication", "Download latest version"));
    setStyledSubTitle(QCoreApplication::translate("QCoreApplication", "Downloading..."));
    setFinalPage(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QWizardPage::tr("Download progress:"), this));
    mBar = new QProgressBar(this);
    // An empty range shows a busy indicator; initializePage() replaces it with 0 to 100.
    mBar->setRange(0, 0);
    mBar->setValue(0);
    layout->addWidget(mBar);
    connect(&mManager, &UpdateManager::fileDownloaded, this, &UpdaterWizardDownloadPage::onFileDownloaded);
    connect(&mManager, &UpdateManager::fileProgress, this, &UpdaterWizardDownloadPage::onFileProgress);
}

void UpdaterWizardDownloadPage::initializePage()
{
    // Entering the page again discards the earlier outcome, so a new download starts as Pending
    // with an empty bar.
    mState = Pending;
    mBar->reset();
    mBar->setRange(0, 100);
    mManager.getInstaller();
}

// The fraction is cut, not rounded: 42.9 shows as 42.
void UpdaterWizardDownloadPage::onFileProgress(float percent) { mBar->setValue(static_cast<int>(percent)); }

void UpdaterWizardDownloadPage::onFileDownloaded(UpdateManager::UpdateManagerNetworkResponse response)
{
    mBar->setValue(100);
    if (response == UpdateManager::FileWritten) {
        setStyledSubTitle(
            QCoreApplication::translate("QCoreApplication", "Download complete: press next to install the update."));
        mState = Complete;
    } else {
        mState = Failed;
    }
    // The state is not a registered wizard field, so this signal is what makes the wizard ask
    // isComplete() again and update its buttons.
    emit completeChanged();
}

int UpdaterWizardDownloadPage::nextId() const
{
    // Pending and Failed both name the error page; -1 is returned only for Complete, and means
    // that no page follows.
    if (mState != Complete)
        return UpdaterWizard::NetworkErrorPage;
    launchInstaller();
    return -1;
}

void UpdaterWizardDownloadPage::launchInstaller() const
{
    // nextId is also asked when the page is entered; only a finished,
    // verified download starts anything.
    if (!mManager.launchInstaller())
        return;
    // Reached only when the manager reports a successful launch, so the program stays open
    // otherwise. An empty callback is allowed and skipped.
    if (mCloseProgram)
        mCloseProgram();
}
