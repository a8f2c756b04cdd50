#pragma once
// The Multi-ICP wizard's run: entering prepares the problem (samples, the
// pairing order) and shows its summary; Start runs both stages on the
// thread pool and, on success, pushes the one undo step and moves on to the
// results. A failed run says so and changes nothing. Next stays off.
#include <memory>

#include "Interface/Registration/IcpRunPage.h"

class ICPWizard;

class ICPWizardRunPage : public IcpRunPage {
    Q_OBJECT
public:
    explicit ICPWizardRunPage(ICPWizard* wizard);
    ~ICPWizardRunPage() override;

    void initializePage() override;

    // The text of the summary for the shared record (after the preparation).
    QString summaryText() const;

protected:
    void start() override;

private:
    struct State;
    ICPWizard* mWizard;
    std::unique_ptr<State> mState;
};
