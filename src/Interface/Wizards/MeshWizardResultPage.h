#pragma once
// The mesh wizard's page after a successful run.
#include "Interface/Wizards/PhaseResultPage.h"

class InterfaceServices;

class MeshWizardResultPage : public PhaseResultPage {
    Q_OBJECT
public:
    MeshWizardResultPage(QWizard* wizard, const InterfaceServices& services);
};
