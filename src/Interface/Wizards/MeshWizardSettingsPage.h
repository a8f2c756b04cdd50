#pragma once
// The advanced settings page of the surface phase (settings mode 1) in the
// mesh wizard and the new-project wizard: the octree depth, one smoothness
// control driving three keys, the smooth (screened Poisson) or sharp
// (edge-preserving) reconstruction and the photoconsistency refinement,
// over the application's Surface group. The mesher's and the refinement's
// controls edit the stage's typed options, the smoothness its keys; every
// change is written at once, and every entry rebuilds the controls from the
// store and normalises it.
#include "Interface/Common/StyledWizardPage.h"
#include "VeskBramor/MeshOptions.h"

class InterfaceServices;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;
class QWizard;
class SettingsModeWidget;
class SettingsQt;

class MeshWizardSettingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    MeshWizardSettingsPage(QWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    // Marks the group's settings as custom ones.
    bool validatePage() override;

    QButtonGroup* polygonCountGroup() const { return mPolygonCount; }
    QSlider* smoothnessSlider() const { return mSmoothness; }
    QLabel* smoothnessLabel() const { return mSmoothnessLabel; }
    QButtonGroup* reconstructionTypeGroup() const { return mReconstructionType; }
    QButtonGroup* photoconsistencyGroup() const { return mPhotoconsistency; }
    QComboBox* neighborsBox() const { return mNeighbors; }
    QCheckBox* symmetricPairsBox() const { return mSymmetricPairs; }
    SettingsModeWidget* modeSwitch() const { return mModeSwitch; }

protected slots:
    void onDiscretizationLevelChanged(int buttonId);
    void onSmoothnessLevelChanged(int index);
    void onReconstructionTypeChanged(int id);
    void onSettingsModeChanged(int mode);
    void onPCChanged(int id);
    void onPCImageResolutionChanged(int value);
    void onPCNumberOfNearestCamChanged(int index);
    void onPCMaxIterationsChanged(int value);
    void onPCReprojectionAreaChanged(double value);
    void onPCSubdivisionsChanged(int value);
    void onSymmetricPairsChanged(bool checked);

private:
    // Writes the options' changed fields to the store.
    void commitOptions();
    // The photoconsistency controls and their row labels.
    QList<QWidget*> photoconsistencyControls() const;

    SettingsQt* mSettings;
    VeskBramor::MeshOptions mOptions;
    bool mOptionsRead = false;
    QButtonGroup* mPolygonCount;
    QSlider* mSmoothness;
    QLabel* mSmoothnessLabel;
    QButtonGroup* mReconstructionType;
    QButtonGroup* mPhotoconsistency;
    QSlider* mResolution;
    QLabel* mResolutionLabel;
    QComboBox* mNeighbors;
    QSpinBox* mMaxIterations;
    QDoubleSpinBox* mReprojectionArea;
    QSpinBox* mSubdivisions;
    QCheckBox* mSymmetricPairs;
    QLabel* mNeighborsRowLabel;
    QLabel* mResolutionRowLabel;
    QLabel* mIterationsRowLabel;
    QLabel* mAreaRowLabel;
    QLabel* mSubdivisionsRowLabel;
    SettingsModeWidget* mModeSwitch;
};
