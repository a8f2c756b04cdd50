#pragma once
// The texture phase's settings page (settings modes 0 and 1) in the
// textured mesh wizard and the new-project wizard: the largest texture, the
// photographs' resolution and the vertex limit, over the application's
// Texture group; every change is written at once. Its check asks before a
// run that could take very long (a dense mesh, huge textures).
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/StyledWizardPage.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/memory/Pointer0.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QWizard;
class SettingsModeWidget;

class TexturedMeshWizardSettingsPage : public StyledWizardPage {
    Q_OBJECT
public:
    TexturedMeshWizardSettingsPage(QWizard* wizard, const InterfaceServices& services);

    void initializePage() override;
    // Asks before a very long run; the page stays when the answer is No.
    bool validatePage() override;

    QComboBox* textureSizeBox() const { return mTextureSize; }
    QSpinBox* verticesBox() const { return mVertices; }
    QCheckBox* maximumBox() const { return mMaximum; }
    QSlider* resolutionSlider() const { return mResolution; }
    QLabel* resolutionLabel() const { return mResolutionLabel; }
    SettingsModeWidget* modeSwitch() const { return mModeSwitch; }

protected slots:
    void onSettingsModeChanged(int mode);

private:
    // The textured mesh wizard's chosen mesh; none in another wizard.
    VeskCore::Pointer0<VeskBramor::StereoMesh> selectedMesh() const;

    InterfaceServices mServices;
    SettingsModeWidget* mModeSwitch;
    QComboBox* mTextureSize;
    QSpinBox* mVertices;
    QCheckBox* mMaximum;
    QSlider* mResolution;
    QLabel* mResolutionLabel;
};
