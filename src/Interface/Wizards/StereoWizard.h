#pragma once
// The dense point cloud wizard: the oriented cameras and the first sparse
// cloud of the open project into a new dense point cloud. Welcome page, the
// page of the settings mode (presets, advanced, custom), the run page, then
// the result or the error page. The settings pages edit the wizard's copy
// of the application's settings (committed on Finish); the run hands the
// driver a snapshot of it.
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardSettingsCopy.h"
#include "Interface/Wizards/PhaseWizardRules.h"

class SettingsQt;

class StereoWizard : public QWizard {
    Q_OBJECT
public:
    explicit StereoWizard(const InterfaceServices& services);
    // Finish commits the pages' settings to the application's store;
    // Cancel leaves it as it was.
    void done(int result) override;
    // The copy the pages edit.
    SettingsQt& editedSettings() const { return mSettingsCopy.copy(); }

    int nextId() const override;
    // The page of Presets/SettingsMode: 0 presets, 1 advanced, 2 custom,
    // else -1.
    int pageForSettingsMode(int presetsId, int advancedId, int customId) const;
    // A store with the embedded defaults holding a copy of every value of
    // the application's store; later edits do not reach it.
    SettingsQt settings() const;

    bool succeeded() const { return mSucceeded; }
    void setSucceeded(bool value) { mSucceeded = value; }
    const PhaseWizardRules::PageIds& pageIds() const { return mIds; }
    const InterfaceServices& services() const { return mServices; }

private:
    void createPages();

    InterfaceServices mServices;
    // Made before the pages: they edit it.
    WizardSettingsCopy mSettingsCopy{mServices};
    PhaseWizardRules::PageIds mIds;
    bool mSucceeded = false;
};
