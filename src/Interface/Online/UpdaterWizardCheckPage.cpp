/*
 * Starts the version check on entry and, when the manager's signal arrives, turns the response
 * into a page id and advances the wizard.
 */
#include "Interface/Online/UpdaterWizardCheckPage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

#include "Interface/Online/UpdaterWizard.h"

UpdaterWizardCheckPage::UpdaterWizardCheckPage(UpdateManager& manager, QWidget* parent)
    : StyledWizardPage(parent), mManager(manager), mNext(UpdaterWizard::NotAvailablePage)
{
    setStyledTitle(QWizardPage::tr("Updater"));
    setStyledSubTitle(QWizardPage::tr("Checking for updates"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QCoreApplication::translate("QCoreApplication", "Checking for updates..."), this));
    connect(&mManager, &UpdateManager::versionChecked, this, &UpdaterWizardCheckPage::onVersionChecked);
}

void UpdaterWizardCheckPage::initializePage() { mManager.checkVersion(); }

void UpdaterWizardCheckPage::onVersionChecked(UpdateManager::UpdateManagerNetworkResponse response)
{
    // Only the check this page started moves it on.
    if (!wizard() || wizard()->currentPage() != this)
        return;
    // mNext must be set before next(), which asks nextId() for the target. UpdateAvailable leads
    // to page 1, NoUpdate to 2 and any other response to 4.
    mNext = response == UpdateManager::UpdateAvailable ? UpdaterWizard::AvailablePage
            : response == UpdateManager::NoUpdate      ? UpdaterWizard::NotAvailablePage
                                                       : UpdaterWizard::NetworkErrorPage;
    // next() does not consult isComplete(), so the page can advance although its button stays
    // disabled.
    wizard()->next();
}
