#pragma once
// The results page of the ICP wizards: a histogram of the residuals above
// the subclass's report. The last page.
#include <vector>

#include "Interface/Common/StyledWizardPage.h"

class QTextEdit;
class QwtPlot;

class IcpResultPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit IcpResultPage(QWidget* parent);

    int nextId() const override { return -1; }

    QwtPlot* plot() const { return mPlot; }
    QTextEdit* report() const { return mText; }

protected:
    // The report and the plot emptied.
    void clearResults();
    // The histogram of distances (an empty plot without any), its residuals
    // axis in unitSuffix.
    void plotResiduals(const std::vector<double>& distances, const QString& unitSuffix);

    QwtPlot* mPlot;
    QTextEdit* mText;
};
