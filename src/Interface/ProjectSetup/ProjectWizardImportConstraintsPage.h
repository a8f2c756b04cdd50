#pragma once
// The new-project wizard's page that reads the orientation's constraints
// from text files against the wizard's cameras (DozuViD's
// ConstraintsImporter): control points from a 2-D and a 3-D file, or camera
// positions from one file, as the welcome page chose. It lists what was
// read, tells when too few constraints are usable, offers the constrained
// bundle adjustment's parameters and hands the constraints to the wizard on
// Next. Opened from an existing project's cameras, it reads that project's
// control points from the wizard's temporary files on entry.
#include <vector>

#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "Interface/Common/StyledWizardPage.h"

class BAParametersWidget;
class InterfaceServices;
class ProjectSetupState;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class ProjectWizardImportConstraintsPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit ProjectWizardImportConstraintsPage(QWidget* parent);

    void initializePage() override;
    void cleanupPage() override;
    bool validatePage() override;

    const std::vector<DozuViD::PointConstraint>& pointConstraints() const { return mPointConstraints; }
    const std::vector<DozuViD::CameraConstraint>& cameraConstraints() const { return mCameraConstraints; }

    QPushButton* browseButton() const { return mBrowse; }
    QLabel* summaryLabel() const { return mSummaryLabel; }
    QListWidget* summaryList() const { return mSummary; }
    QPushButton* clearButton() const { return mClear; }
    QGroupBox* adjustmentGroup() const { return mAdjustment; }
    BAParametersWidget* adjustmentPanel() const { return mPanel; }

private:
    ProjectSetupState* owner() const;
    void browse();
    void clear();
    void adjustmentToggled(bool checked);
    void importPoints(ProjectSetupState& wizard, const QString& points2d, const QString& points3d);
    void importCameraPositions(ProjectSetupState& wizard, const QString& path);
    void refreshSummary();
    // The usable constraints' checks; their messages through the main window.
    bool checkPoints();
    bool checkCameras();
    void showError(const QString& text);
    void showWarning(const QString& text);

    std::vector<DozuViD::PointConstraint> mPointConstraints;
    std::vector<DozuViD::CameraConstraint> mCameraConstraints;
    QPushButton* mBrowse;
    QLabel* mSummaryLabel;
    QListWidget* mSummary;
    QPushButton* mClear;
    QGroupBox* mAdjustment;
    BAParametersWidget* mPanel;
};
