#pragma once
// The mesh wizard's run page: the summary of the input and the settings on
// each entry; Run takes a new snapshot of the application's settings and
// starts the meshing driver on the wizard's dense cloud and the project's
// first sparse cloud.
#include "Interface/Wizards/PhaseRunPage.h"
#include "InterfaceSettings/SettingsQt.h"

class MeshWizard;
class PoissonDriverQt;

class MeshWizardRunPage : public PhaseRunPage {
    Q_OBJECT
public:
    MeshWizardRunPage(MeshWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    // The result page after a success, else the error page.
    int nextId() const override;

    PoissonDriverQt* meshDriver() const;
    const SettingsQt& runSettings() const { return mSettings; }

protected slots:
    void onRunButtonClicked();
    void onMeshCreationFinished();

private:
    MeshWizard* meshWizard() const;

    SettingsQt mSettings{false, true};
};
