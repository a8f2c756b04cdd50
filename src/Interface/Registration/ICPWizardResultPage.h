#pragma once
// The Multi-ICP wizard's results: per pairing (in name order) the median
// and variance of the distances between the registered objects, and the
// histogram of all distances, measured on the thread pool. The last page.
#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class QTextEdit;
class QwtPlot;

class ICPWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardResultPage(ICPWizard* wizard);

    void initializePage() override;
    int nextId() const override { return -1; }

    QwtPlot* plot() const { return mPlot; }
    QTextEdit* report() const { return mText; }

private:
    ICPWizard* mWizard;
    QwtPlot* mPlot;
    QTextEdit* mText;
};
