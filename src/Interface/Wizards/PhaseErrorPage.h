#pragma once
// The last page of a phase wizard after a run that did not succeed, told
// apart by the run page's summary: after an abort what the project kept and
// the offer to go back, after a failure the explanation, the run's reason
// and its stages.
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class QWizard;

class PhaseErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    struct Texts {
        QString failedTitle;
        QString failedSubtitle;
        QString failure;
        // "<what> was aborted." and what the project kept.
        QString abortedWhat;
        QString abortedKept;
    };

    PhaseErrorPage(QWizard* wizard, const QString& objectName, Texts texts);

    int nextId() const override { return -1; }
    void initializePage() override;

    QLabel* explanationLabel() const { return mExplanation; }

private:
    Texts mTexts;
    QLabel* mExplanation;
};
