#pragma once
// The dense point cloud wizard's page after a failed or aborted run.
#include "Interface/Wizards/PhaseErrorPage.h"

class StereoWizardErrorPage : public PhaseErrorPage {
    Q_OBJECT
public:
    explicit StereoWizardErrorPage(QWizard* wizard);
};
