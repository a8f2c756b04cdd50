#pragma once
// The dense point cloud wizard's run page. Each entry takes a new snapshot
// of the application's settings and prepares the dense driver on the
// project's oriented cameras and its first sparse cloud (none without a
// sparse cloud: Run then reports that nothing can start); the memory warning
// shows when the machine is short of memory for the chosen bins.
#include "Interface/Wizards/PhaseRunPage.h"
#include "InterfaceSettings/SettingsQt.h"

class BramorDriverQt;
class InsufficientResourcesWidget;
class StereoWizard;

class StereoWizardRunPage : public PhaseRunPage {
    Q_OBJECT
public:
    StereoWizardRunPage(StereoWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    // The result page after a success, else the error page.
    int nextId() const override;

    InsufficientResourcesWidget* memoryWarning() const { return mMemoryWarning; }
    BramorDriverQt* stereoDriver() const;
    const SettingsQt& runSettings() const { return mSettings; }

protected slots:
    void onRunButtonClicked();
    void onStereoFinished();

private:
    StereoWizard* stereoWizard() const;

    SettingsQt mSettings{false, true};
    InsufficientResourcesWidget* mMemoryWarning;
};
