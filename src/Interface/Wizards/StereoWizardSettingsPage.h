#pragma once
// The advanced settings page of the dense phase (settings mode 1) in the
// dense point cloud wizard and the new-project wizard: a short form over the
// main keys of the application's Stereo group. Every change is written at
// once; every entry rebuilds the controls from the store and normalises it
// (the discretization's bins, the voting minimum, shape from silhouette off,
// steerable NCC on). Shape from silhouette is offered with at least 4 masked
// oriented cameras in the open project.
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;
class QWizard;
class SettingsModeWidget;
class SettingsQt;

class StereoWizardSettingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    StereoWizardSettingsPage(QWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    // Marks the group's settings as custom ones.
    bool validatePage() override;

    QComboBox* nearestCamerasBox() const { return mNearestCameras; }
    QComboBox* depthLevelsBox() const { return mDepthLevels; }
    QSlider* resolutionSlider() const { return mResolution; }
    QSlider* noiseSlider() const { return mNoise; }
    QSlider* loosenessSlider() const { return mLooseness; }
    QButtonGroup* outputTypeGroup() const { return mOutputType; }
    QButtonGroup* discretizationGroup() const { return mDiscretization; }
    QButtonGroup* votingTypeGroup() const { return mVotingType; }
    QButtonGroup* shapeFromSilhouetteGroup() const { return mShapeFromSilhouette; }
    SettingsModeWidget* modeSwitch() const { return mModeSwitch; }

protected slots:
    void onImageResolutionChanged(int value);
    void onNoiseFilteringChanged(int value);
    void onShapeFromSilhouetteLoosenessChanged(int value);
    void onNumberOfNearestCamChanged(int index);
    void onNumberOfDepthMapLevelsChanged(int index);
    void onDiscretizationLevelChanged(int id);
    void onOutputTypeChanged(int id);
    void onVotingTypeChanged(int id);
    void onShapeFromSilhouetteChanged(int id);
    void onSettingsModeChanged(int mode);

private:
    int maskedOrientedCameras() const;
    void applyVotingRule(bool hierarchical);

    InterfaceServices mServices;
    SettingsQt* mSettings;
    QComboBox* mNearestCameras;
    QSlider* mResolution;
    QLabel* mResolutionLabel;
    QSlider* mNoise;
    QLabel* mNoiseLabel;
    QComboBox* mDepthLevels;
    QButtonGroup* mOutputType;
    QButtonGroup* mDiscretization;
    QButtonGroup* mVotingType;
    QButtonGroup* mShapeFromSilhouette;
    QSlider* mLooseness;
    QLabel* mLoosenessLabel;
    SettingsModeWidget* mModeSwitch;
};
