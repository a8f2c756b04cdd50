/*
 * Ends the wizard with one of two explanations, chosen by whether the manager has an update
 * service address. The page only reads the manager.
 */
#include "Interface/Online/UpdaterWizardNetworkErrorPage.h"

#include <QCoreApplication>

#include "InterfaceCore/UpdateManager.h"

UpdaterWizardNetworkErrorPage::UpdaterWizardNetworkErrorPage(const UpdateManager& manager, QWidget* parent)
    : StyledWizardPage(parent), mManager(manager)
{
    setStyledTitle(QCoreApplication::translate("QCoreApplication", "Could not check for updates."));
    setFinalPage(true);
}

// The choice is made on entry rather than at construction, so the text matches the manager's
// setting at the time the page is shown.
void UpdaterWizardNetworkErrorPage::initializePage()
{
    setStyledSubTitle(
        mManager.hasEndpoint()
            ? QCoreApplication::translate("QCoreApplication",
                                          "A network error occurred. Please check your configuration and try again.")
            : QCoreApplication::translate("QCoreApplication",
                                          "No update service is set, so nothing was asked. Its address is the "
                                          "Endpoint setting of the [Network] section in the program's settings file; "
                                          "set it there, then check again."));
}
