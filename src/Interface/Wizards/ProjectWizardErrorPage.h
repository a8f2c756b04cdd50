#pragma once
// The new-project wizard's last page when the orientation failed: what to
// try next, with the run's reason. After an abort the user asked for it
// says so, that the project keeps its photographs, and that Back leads to
// the run page again. Cancel is hidden.
#include "Interface/Common/StyledWizardPage.h"

class ProjectWizard;
class QLabel;

class ProjectWizardErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectWizardErrorPage(ProjectWizard* wizard);

    void initializePage() override;
    int nextId() const override { return -1; }

    QLabel* explanationLabel() const { return mExplanation; }

private:
    QLabel* mExplanation;
};
