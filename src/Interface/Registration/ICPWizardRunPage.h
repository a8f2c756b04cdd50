#pragma once
// The Multi-ICP wizard's run: entering prepares the problem (samples, the
// pairing order) and shows its summary; Start runs both stages on the
// thread pool and, on success, pushes the one undo step and moves on to the
// results. A failed run says so and changes nothing. Next stays off.
#include <memory>

#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;
class QPushButton;
class QTextEdit;

class ICPWizardRunPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardRunPage(ICPWizard* wizard);
    ~ICPWizardRunPage() override;

    void initializePage() override;
    bool isComplete() const override { return false; }

    // The text of the summary for the shared record (after the preparation).
    QString summaryText() const;

private slots:
    void onStartButtonClicked();

private:
    struct State;
    ICPWizard* mWizard;
    QTextEdit* mSummary;
    QPushButton* mStart;
    std::unique_ptr<State> mState;
};
