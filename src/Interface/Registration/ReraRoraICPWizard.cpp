/*
 * Sets up the wizard's window and its five pages around one shared record. Each page gets the
 * wizard and reaches the document and the record through it, so a choice made on one page is there
 * for the next. The record is created in the initialiser list, before any page is constructed.
 */
#include "Interface/Registration/ReraRoraICPWizard.h"

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/InterfaceServices.h"

#include "Interface/Registration/ReraRoraICPWizardIntroPage.h"
#include "Interface/Registration/ReraRoraICPWizardPairingsPage.h"
#include "Interface/Registration/ReraRoraICPWizardParamsPage.h"
#include "Interface/Registration/ReraRoraICPWizardResultPage.h"
#include "Interface/Registration/ReraRoraICPWizardRunPage.h"

ReraRoraICPWizard::ReraRoraICPWizard(WorkspaceDocument& document, QWidget* parent)
    : QWizard(parent), mDocument(document), mData(std::make_shared<ReraRoraICPWizardSharedData>())
{
    setObjectName("Interface/ReraRoraICPWizard");
    setWindowTitle(tr("ICP Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    // The results page has the highest id and so is the last one; Back and Cancel are missing
    // there.
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setOption(QWizard::NoCancelButtonOnLastPage, true);
    setMinimumSize(800, 600);

    setPage(IntroPageId, new ReraRoraICPWizardIntroPage(this));
    setPage(PairingsPageId, new ReraRoraICPWizardPairingsPage(this));
    setPage(ParamsPageId, new ReraRoraICPWizardParamsPage(this));
    setPage(RunPageId, new ReraRoraICPWizardRunPage(this));
    setPage(ResultPageId, new ReraRoraICPWizardResultPage(this));
}

ReraRoraICPWizard::~ReraRoraICPWizard() = default;

void ReraRoraICPWizard::open(const InterfaceServices& services)
{
    // The wizard lives on the stack, so it must have finished before run returns.
    ReraRoraICPWizard wizard(services.workspaceDocument(), services.window());
    DialogRunner::run(services.context(), wizard);
}
