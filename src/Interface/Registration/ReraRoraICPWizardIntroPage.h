#pragma once
// The ICP wizard's first page: what the registration does and when to use
// it.
#include "Interface/Common/StyledWizardPage.h"

class ReraRoraICPWizard;

class ReraRoraICPWizardIntroPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ReraRoraICPWizardIntroPage(ReraRoraICPWizard* wizard);
};
