#pragma once
// The Multi-ICP wizard's results: per pairing (in name order) the median
// and variance of the distances between the registered objects, and the
// histogram of all distances, measured on the thread pool. The last page.
#include "Interface/Registration/IcpResultPage.h"

class ICPWizard;

class ICPWizardResultPage : public IcpResultPage {
    Q_OBJECT
public:
    explicit ICPWizardResultPage(ICPWizard* wizard);

    void initializePage() override;

private:
    ICPWizard* mWizard;
};
