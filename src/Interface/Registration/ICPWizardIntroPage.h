/*
 * A text-only page: it adds just a constructor to its base.
 */
#pragma once
// The Multi-ICP wizard's introduction.
#include "Interface/Common/StyledWizardPage.h"

class ICPWizard;

class ICPWizardIntroPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ICPWizardIntroPage(ICPWizard* wizard);
};
