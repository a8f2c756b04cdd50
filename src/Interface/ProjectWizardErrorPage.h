#pragma once
// The new-project wizard's last page when the orientation failed: what to
// try next. Cancel is hidden: the only way out is Finish.
#include "Interface/StyledWizardPage.h"

class ProjectWizard;

class ProjectWizardErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectWizardErrorPage(ProjectWizard* wizard);

    void initializePage() override;
    int nextId() const override { return -1; }
};
