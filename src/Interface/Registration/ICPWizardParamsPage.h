#pragma once
// The Multi-ICP wizard's parameters (IcpParametersWidget with "Fix up
// vector"): edits go to the shared record at once; entering the page
// selects the distance removal with the pairing's distance, leaving it
// settles the distance (0 for automatic removal).
#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class IcpParametersWidget;

class ICPWizardParamsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardParamsPage(ICPWizard* wizard);

    void initializePage() override;
    bool validatePage() override;

private:
    ICPWizard* mWizard;
    IcpParametersWidget* mWidget;
};
