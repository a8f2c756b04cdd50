/*
 * Builds the three-page wizard and runs it modally. The constructor creates the pages with the
 * same services and adds them in order; the string constants are the keys under which the pages
 * share their values.
 */
#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"

#include "Interface/Common/ModalOpen.h"

#include "Interface/ControlPoints/ControlPointsRegistrationObjectsPage.h"
#include "Interface/ControlPoints/ControlPointsRegistrationPairsPage.h"
#include "Interface/ControlPoints/ControlPointsRegistrationRunPage.h"

const char* const ControlPointsRegistrationWizard::kFixed = "Fixed";
const char* const ControlPointsRegistrationWizard::kMoving = "Moving";
const char* const ControlPointsRegistrationWizard::kPairs = "Pairs";

ControlPointsRegistrationWizard::ControlPointsRegistrationWizard(const InterfaceServices& services, QWidget* parent)
    : Wizard(parent), mObjects(new ControlPointsRegistrationObjectsPage(services, this)),
      mPairs(new ControlPointsRegistrationPairsPage(services, this)),
      mRun(new ControlPointsRegistrationRunPage(services, this))
{
    setObjectName(QStringLiteral("ControlPointsRegistrationWizard"));
    setWindowTitle(tr("Control points registration"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    // addPage() gives out ascending ids, and by default Next goes to the next higher id, so the
    // order of these three calls is the order of the pages.
    addPage(mObjects);
    addPage(mPairs);
    addPage(mRun);
}

void ControlPointsRegistrationWizard::open(const InterfaceServices& services)
{
    runModalOn<ControlPointsRegistrationWizard>(services);
}
