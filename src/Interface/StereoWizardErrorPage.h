#pragma once
// The dense point cloud wizard's page after a failed or aborted run.
#include "Interface/StyledWizardPage.h"

class QWizard;

class StereoWizardErrorPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit StereoWizardErrorPage(QWizard* wizard);

    int nextId() const override { return -1; }
};
