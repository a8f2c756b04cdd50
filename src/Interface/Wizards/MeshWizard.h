#pragma once
// The mesh wizard: one dense point cloud of the open project (chosen among
// those with camera visibility) into a new mesh. Welcome page with the
// input's choice, the page of the settings mode (presets, advanced,
// custom), the run page, then the result or the error page. The settings
// pages edit the wizard's copy of the application's settings (committed on
// Finish); the run hands the driver a snapshot of it taken when Run is
// pressed.
#include <QWizard>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardSettingsCopy.h"
#include "Interface/Wizards/PhaseWizardRules.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class SettingsQt;
class WorkspaceDocument;

// The project's dense point cloud element (among all of them) whose engine
// cloud is the given one; null without.
WorkspaceStereoPointCloudPtr findWorkspaceStereoPointCloud(WorkspaceDocument* document,
                                                           const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud);

class MeshWizard : public QWizard {
    Q_OBJECT
public:
    explicit MeshWizard(const InterfaceServices& services);
    // Finish commits the pages' settings to the application's store;
    // Cancel leaves it as it was.
    void done(int result) override;
    // The copy the pages edit.
    SettingsQt& editedSettings() const { return mSettingsCopy.copy(); }

    int nextId() const override;
    // The page of Presets/SettingsMode: 0 presets, 1 advanced, 2 custom,
    // else -1.
    int pageForSettingsMode(int presetsId, int advancedId, int customId) const;
    // As StereoWizard::settings.
    SettingsQt settings() const;

    bool succeeded() const { return mSucceeded; }
    void setSucceeded(bool value) { mSucceeded = value; }
    // The input: at first the first dense cloud with visibility, then the
    // welcome page's choice.
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> stereoPointCloud() const { return mStereoPointCloud; }
    void setStereoPointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
    {
        mStereoPointCloud = cloud;
    }
    const PhaseWizardRules::PageIds& pageIds() const { return mIds; }
    const InterfaceServices& services() const { return mServices; }

private:
    void createPages();

    InterfaceServices mServices;
    // Made before the pages: they edit it.
    WizardSettingsCopy mSettingsCopy{mServices};
    PhaseWizardRules::PageIds mIds;
    bool mSucceeded = false;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mStereoPointCloud;
};
