#pragma once
// The mesh wizard's page after a failed or aborted run (told apart by the run
// page's summary).
#include "Interface/Common/StyledWizardPage.h"

class QLabel;
class QWizard;

class MeshWizardErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit MeshWizardErrorPage(QWizard* wizard);

    int nextId() const override { return -1; }
    // After an abort: what was kept and the offer to go back; after a
    // failure: the explanation and the run's reason.
    void initializePage() override;

    QLabel* explanationLabel() const { return mExplanation; }

private:
    QLabel* mExplanation;
};
