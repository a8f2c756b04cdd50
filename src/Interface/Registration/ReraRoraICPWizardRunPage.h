#pragma once
// The ICP wizard's run: the summary of what moves where, and Start, which
// registers samples of both sides on the thread pool, applies the
// transformation as one undo step when the registration succeeded, and
// moves on to the results. The page never completes by itself: Next stays
// off.
#include "Interface/Registration/IcpRunPage.h"

class ReraRoraICPWizard;

class ReraRoraICPWizardRunPage : public IcpRunPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardRunPage(ReraRoraICPWizard* wizard);

    void initializePage() override;

protected:
    void start() override;

private:
    ReraRoraICPWizard* mWizard;
};
