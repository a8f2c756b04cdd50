/*
 * Fills in the fixed texts of the up-to-date page and marks it final, so the wizard offers Finish
 * there.
 */
#include "Interface/Online/UpdaterWizardNotAvailablePage.h"

#include <QCoreApplication>

UpdaterWizardNotAvailablePage::UpdaterWizardNotAvailablePage(QWidget* parent) : StyledWizardPage(parent)
{
    setStyledTitle(QCoreApplication::translate("QCoreApplication", "No Updates Available"));
    setStyledSubTitle(QCoreApplication::translate("QCoreApplication", "Your software is up to date"));
    setFinalPage(true);
}
