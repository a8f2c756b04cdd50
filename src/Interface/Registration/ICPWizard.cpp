/*
 * Assembles the Multi-ICP wizard and creates the one shared record its pages work on. The record
 * and the services are set in the initialiser list, before any page exists, because page
 * constructors already ask the wizard for its document and record.
 */
#include "Interface/Registration/ICPWizard.h"

#include "Interface/Common/ModalOpen.h"

#include "Interface/Registration/ICPWizardFilterPage.h"
#include "Interface/Registration/ICPWizardIntroPage.h"
#include "Interface/Registration/ICPWizardPairingsPage.h"
#include "Interface/Registration/ICPWizardParamsPage.h"
#include "Interface/Registration/ICPWizardReferencePage.h"
#include "Interface/Registration/ICPWizardResultPage.h"
#include "Interface/Registration/ICPWizardRunPage.h"

ICPWizard::ICPWizard(const InterfaceServices& services, QWidget* parent)
    : QWizard(parent), mServices(services), mData(std::make_shared<ICPWizardSharedData>())
{
    setObjectName("Interface/ICPWizard");
    setWindowTitle(tr("ICP Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);

    // QWizard's default order follows ascending ids, so the gap at 3 is harmless: page 2 is
    // followed by page 4. A page inserted later needs an id that fits this order.
    setPage(IntroPageId, new ICPWizardIntroPage(this));
    setPage(FilterPageId, new ICPWizardFilterPage(this));
    setPage(ReferencePageId, new ICPWizardReferencePage(this));
    setPage(PairingsPageId, new ICPWizardPairingsPage(this));
    setPage(ParamsPageId, new ICPWizardParamsPage(this));
    setPage(RunPageId, new ICPWizardRunPage(this));
    setPage(ResultPageId, new ICPWizardResultPage(this));
    setMinimumSize(800, 600);
}

ICPWizard::~ICPWizard() = default;

void ICPWizard::open(const InterfaceServices& services)
{
    runModalOn<ICPWizard>(services);
}
