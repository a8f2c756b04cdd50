#pragma once
// The dense point cloud wizard: the oriented cameras and the first sparse
// cloud of the open project into a new dense point cloud. Welcome page, the
// page of the settings mode (presets, advanced, custom), the run page, then
// the result or the error page. The settings pages edit the application's
// Stereo group directly; the run hands the driver a snapshot of it.
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/PhaseWizardRules.h"

class SettingsQt;

class StereoWizard : public QWizard {
    Q_OBJECT
public:
    explicit StereoWizard(const InterfaceServices& services);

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
    PhaseWizardRules::PageIds mIds;
    bool mSucceeded = false;
};
