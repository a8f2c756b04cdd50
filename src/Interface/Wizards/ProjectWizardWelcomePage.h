#pragma once
// The new-project wizard's first page: what the wizard does, and the
// options that decide its route and the phases of the run (masks, imported
// constraints, the online calibration lookup, dense cloud, mesh, texture).
// Leaving it offers to save the open project and then unloads it.
#include "Interface/Common/StyledWizardPage.h"

class ProjectWizard;
class QCheckBox;

class ProjectWizardWelcomePage : public StyledWizardPage {
    Q_OBJECT
public:
    // Sets Miravel/UseMasking: masks are used unless the user says not to.
    explicit ProjectWizardWelcomePage(ProjectWizard* wizard);

    // From an existing project's cameras, the control points' import starts
    // checked.
    void initializePage() override;
    // The save question; false (the page stays) when cancelled, else the
    // open project is unloaded.
    bool validatePage() override;

private slots:
    void onMaskCamerasCheckbox(bool checked);
    void onIgnoreMaskingDuringSFMCheckbox(bool checked);
    void onCheckForOnlineCameraCalibrationCheckbox(bool checked);
    void onComputeStereoCheckbox(bool checked);
    void onComputeMeshCheckbox(bool checked);
    void onComputeTextureCheckbox(bool checked);
    void onImportControlPointsConstraintsCheckbox(bool checked);
    void onImportCameraConstraintsCheckbox(bool checked);

private:
    // The owning wizard, checked with the core assertion (message).
    ProjectWizard* projectWizard(const char* message) const;

    ProjectWizard* mOwner;
    QCheckBox* mMaskImages;
    QCheckBox* mIgnoreMasking;
    QCheckBox* mOnlineCalibration;
    QCheckBox* mComputeDense;
    QCheckBox* mComputeMesh;
    QCheckBox* mComputeTexture;
    QCheckBox* mImportControlPoints;
    QCheckBox* mImportCameraPositions;
};
