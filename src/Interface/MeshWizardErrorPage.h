#pragma once
// The mesh wizard's page after a failed or aborted run.
#include "Interface/StyledWizardPage.h"

class QWizard;

class MeshWizardErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit MeshWizardErrorPage(QWizard* wizard);

    int nextId() const override { return -1; }
};
