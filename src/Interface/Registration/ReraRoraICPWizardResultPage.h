#pragma once
// The ICP wizard's results: the residuals between samples of the moved
// object and the reference (measured on the thread pool) as a histogram and
// a summary of their median and variance; after a failed registration the
// reason instead. The last page.
#include "Interface/Registration/IcpResultPage.h"

class ReraRoraICPWizard;

class ReraRoraICPWizardResultPage : public IcpResultPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardResultPage(ReraRoraICPWizard* wizard);

    void initializePage() override;

private:
    ReraRoraICPWizard* mWizard;
};
