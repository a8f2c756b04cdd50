#pragma once
// The ICP wizard's run: the summary of what moves where, and Start, which
// registers samples of both sides on the thread pool, applies the
// transformation as one undo step when the registration succeeded, and
// moves on to the results. The page never completes by itself: Next stays
// off.
#include "Interface/Common/StyledWizardPage.h"

class QPushButton;
class QTextEdit;
class ReraRoraICPWizard;

class ReraRoraICPWizardRunPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardRunPage(ReraRoraICPWizard* wizard);

    void initializePage() override;
    bool isComplete() const override { return false; }

private slots:
    void onStartButtonClicked();

private:
    ReraRoraICPWizard* mWizard;
    QTextEdit* mSummary;
    QPushButton* mStart;
};
