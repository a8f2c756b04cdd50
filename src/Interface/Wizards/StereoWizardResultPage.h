#pragma once
// The dense point cloud wizard's page after a successful run.
#include "Interface/Wizards/PhaseResultPage.h"

class MainWindow;

class StereoWizardResultPage : public PhaseResultPage {
    Q_OBJECT
public:
    StereoWizardResultPage(QWizard* wizard, MainWindow& window);
};
