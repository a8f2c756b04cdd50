#pragma once
// The dense point cloud wizard's page after a successful run.
#include "Interface/Wizards/PhaseResultPage.h"

class InterfaceServices;

class StereoWizardResultPage : public PhaseResultPage {
    Q_OBJECT
public:
    StereoWizardResultPage(QWizard* wizard, const InterfaceServices& services);
};
