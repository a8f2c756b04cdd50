#include "Interface/Online/UpdaterWizardNetworkErrorPage.h"

#include <QCoreApplication>

UpdaterWizardNetworkErrorPage::UpdaterWizardNetworkErrorPage(QWidget* parent) : StyledWizardPage(parent)
{
    setStyledTitle(QCoreApplication::translate("QCoreApplication", "Could not check for updates."));
    setStyledSubTitle(QCoreApplication::translate(
        "QCoreApplication", "A network error occurred. Please check your configuration and try again."));
    setFinalPage(true);
}
