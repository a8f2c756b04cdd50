#pragma once
// The mesh wizard's page after a successful run.
#include "Interface/Wizards/PhaseResultPage.h"

class MainWindow;

class MeshWizardResultPage : public PhaseResultPage {
    Q_OBJECT
public:
    MeshWizardResultPage(QWizard* wizard, MainWindow& window);
};
