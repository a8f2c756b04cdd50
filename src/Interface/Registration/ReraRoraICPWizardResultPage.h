#pragma once
// The ICP wizard's results: the residuals between samples of the moved
// object and the reference (measured on the thread pool) as a histogram and
// a summary of their median and variance; after a failed registration the
// reason instead. The last page.
#include "Interface/Common/StyledWizardPage.h"

class QTextEdit;
class QwtPlot;
class ReraRoraICPWizard;

class ReraRoraICPWizardResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardResultPage(ReraRoraICPWizard* wizard);

    void initializePage() override;
    int nextId() const override { return -1; }

    QwtPlot* plot() const { return mPlot; }
    QTextEdit* report() const { return mText; }

private:
    ReraRoraICPWizard* mWizard;
    QwtPlot* mPlot;
    QTextEdit* mText;
};
