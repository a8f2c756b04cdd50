#pragma once
// The mesh wizard's page after a failed or aborted run.
#include "Interface/Wizards/PhaseErrorPage.h"

class MeshWizardErrorPage : public PhaseErrorPage {
    Q_OBJECT
public:
    explicit MeshWizardErrorPage(QWizard* wizard);
};
