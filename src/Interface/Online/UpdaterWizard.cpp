/*
 * Assembles the updater's five pages under the ids of PageId and aborts the manager's work when
 * the wizard is rejected. The pages choose the route themselves by returning these ids from
 * nextId().
 */
#include "Interface/Online/UpdaterWizard.h"

#include <QCoreApplication>

#include "Interface/Online/UpdaterWizardAvailablePage.h"
#include "Interface/Online/UpdaterWizardCheckPage.h"
#include "Interface/Online/UpdaterWizardDownloadPage.h"
#include "Interface/Online/UpdaterWizardNetworkErrorPage.h"
#include "Interface/Online/UpdaterWizardNotAvailablePage.h"
#include "InterfaceCore/UpdateManager.h"

UpdaterWizard::UpdaterWizard(QWidget* parent, UpdateManager& manager, const QString& downloadPage,
                             std::function<void()> closeProgram)
    : QWizard(parent), mManager(manager)
{
    setObjectName("Interface/UpdaterWizard");
    setWindowTitle(QCoreApplication::translate("QCoreApplication", "Software Updater"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    // The last pages close with their own button.
    setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
    setButtonText(QWizard::FinishButton, QCoreApplication::translate("QCoreApplication", "Close"));
    // No start id is set, so the wizard begins at the lowest one, CheckPage with 0. Each id must
    // match what the other pages return from nextId().
    setPage(CheckPage, new UpdaterWizardCheckPage(manager, this));
    setPage(AvailablePage, new UpdaterWizardAvailablePage(manager, downloadPage, this));
    setPage(NotAvailablePage, new UpdaterWizardNotAvailablePage(this));
    setPage(DownloadPage, new UpdaterWizardDownloadPage(manager, std::move(closeProgram), this));
    setPage(NetworkErrorPage, new UpdaterWizardNetworkErrorPage(manager, this));
}

void UpdaterWizard::reject()
{
    // Cancel, Escape and the window's close button arrive here. The transfer is stopped before the
    // dialog closes.
    mManager.abort();
    QDialog::reject();
}
