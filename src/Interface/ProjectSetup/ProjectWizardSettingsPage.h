#pragma once
// The orientation phase's "Advanced" page of the new-project wizard: seven
// groups of choices, each a fixed set of Miravel keys of the application's
// store, written at once on every click. Entering the page picks each
// group's choice from the stored values and clicks it, so the keys snap to
// a row of the choices.
#include "Interface/Common/StyledWizardPage.h"

class ProjectSetupState;
class QButtonGroup;
class SettingsModeWidget;

class ProjectWizardSettingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    ProjectWizardSettingsPage(ProjectSetupState& state, QWidget* parent);

    void initializePage() override;
    // Marks the orientation settings as custom.
    bool validatePage() override;
    // Going back keeps every value written.
    void cleanupPage() override {}

    // The groups in their order on the page (keypoint density, matching
    // type, matching stage depth, reprojection error tolerance,
    // reconstruction engine, bundle adjustment, photo ordering).
    QButtonGroup* group(int index) const { return mGroups[index]; }
    SettingsModeWidget* modeWidget() const { return mModeWidget; }

protected slots:
    void onErrorToleranceChanged(int buttonId);
    void onMatchingDensityChanged(int buttonId);
    void onMatchingTypeChanged(int buttonId);
    void onKeypointDensityChanged(int buttonId);
    void onPhotoOrderingChanged(int buttonId);
    void onReconstructionEngineChanged(int buttonId);
    void onBundleAdjustmentChanged(int buttonId);
    void onSettingsModeChanged(int mode);

private:
    enum Group {
        KeypointDensity,
        MatchingType,
        MatchingDepth,
        ErrorTolerance,
        ReconstructionEngine,
        BundleAdjustment,
        PhotoOrdering,
        GroupCount
    };
    void clickButton(Group group, int buttonId);

    ProjectSetupState* mOwner;
    QButtonGroup* mGroups[GroupCount] = {};
    SettingsModeWidget* mModeWidget;
};
