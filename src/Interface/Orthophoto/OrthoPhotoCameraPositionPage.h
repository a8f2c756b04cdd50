#pragma once
// The wizard's last page: places the orthographic camera on the reference
// plane (by distance, rotation and offsets, or by an extent on an axis
// plane), keeps the output size and ground sample distance consistent with
// it, shows the output frame as a ghost in the 3-D view, and runs the
// generation as a job of Common/JobRunner. The run's outcome (or why it did not
// end well) is shown at the bottom of the page; a completed run writes the
// files and closes the wizard.
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <QPointer>
#include <QString>

#include "Interface/Common/StyledWizardPage.h"
#include "Interface/Orthophoto/OrthoPhotoKind.h"
#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoReference.h"
#include "InterfaceCore/Orthophoto/OrthoViewPlacement.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/Threads/JobResult.h"

class OrthoPhotoBuilder;
class OrthoPhotoRenderObject;
class OrthoPhotoWizard;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class RubberBandTool;
class Tool;
struct RubberBand;
class SpinBoxLocker;
struct OrthoPhotoOptions;
class WorkspaceStereoMesh;
namespace DozuViD {
class Camera;
}

class OrthoPhotoCameraPositionPage : public StyledWizardPage {
    Q_OBJECT
public:
    OrthoPhotoCameraPositionPage(OrthoPhotoKind kind, OrthoPhotoWizard* wizard);
    ~OrthoPhotoCameraPositionPage() override;

    void initializePage() override;
    void cleanupPage() override;
    bool isComplete() const override { return true; }
    // The clean-up, once: ghost removed, navigation, menus back, settings.
    void leave();

    // The run's inputs as the page stands (plane, view, size); false and the
    // reason when there is no valid plane.
    bool runOptions(OrthoPhotoOptions& options, Eigen::Matrix4d& viewProjection, QString& reason) const;
    // The four corners of the ghost (workspace coordinates).
    std::vector<Eigen::Vector3d> ghostCorners() const;
    OrthoPhotoBuilder* builder() const { return mBuilder.get(); }
    const QString& outputFileName() const { return mFileName; }

    QDoubleSpinBox* distanceBox() const { return mDistance; }
    QDoubleSpinBox* extentBox(int i) const { return mExtent[i]; } // U0, U1, V0, V1, depth, rotation
    QSpinBox* widthBox() const { return mWidth; }
    QSpinBox* heightBox() const { return mHeight; }
    SpinBoxLocker* sizeLocker() const { return mLocker; }
    QDoubleSpinBox* gsdBox() const { return mGsd; }
    QCheckBox* exportImageBox() const { return mExportImage; }
    QCheckBox* exportWorldFileBox() const { return mExportWorld; }
    QCheckBox* exportDemBox() const { return mExportDem; }
    QComboBox* elevationAxisCombo() const { return mElevationAxis; }
    QSpinBox* camerasPerPixelBox() const { return mCamerasPerPixel; }
    QComboBox* blendingCombo() const { return mBlending; }
    QComboBox* referenceCombo() const { return mReference; }
    QPushButton* limitsFromControlPointsButton() const { return mLimitsFromControlPoints; }
    QPushButton* limitsWithRubberBandButton() const { return mLimitsWithRubberBand; }
    QLabel* outcomeLabel() const { return mOutcome; }

private slots:
    void setUpCamera();
    void alignCameraToPlaneCamBased();
    void alignCameraToPlaneUVBased();
    void updateGhost();
    void onWidthChanged(int);
    void onHeightChanged(int);
    // The output's width and height in pixels from the ground sample
    // distance and the extent (its aspect and diagonal).
    void sizeOutputFromGsd();
    void onExtentOrderChanged();
    void onResetToDefaultClicked();
    void onSetLimitsFromControlPointsPressed();
    void onSetWithRubberBandClicked();
    // The reference mesh chosen: the view shows it alone.
    void onReferenceMeshChanged(int index);
    void onTextureSelectCamerasPressed();
    void showControlPointsAndDistances(bool show);
    void generateOrthophoto();

private:
    OrthoPhotoReferenceMode mode() const;
    OrthoPhotoAxis axis() const;
    WorkspaceStereoMesh* referenceMesh() const;
    OrthoCameraPlacement::Extent extent() const;
    // The page's entries (mode, axis, placement, size, colouring).
    OrthoPlacementValues entryValues() const;
    // With the plane's points, the frame, the scene and the view's camera.
    OrthoPlacementValues placementValues() const;
    OrthoViewPlacement placement() const;
    // The view's camera at the pose, then the ground sample distance.
    void placeViewCamera(const OrthoViewPlacement::Pose& pose);
    // (aspect, diagonal) of the output.
    Eigen::Vector2d outputAspectAndDiagonal() const;
    Eigen::Vector2i renderWindowSize() const;
    void setExtentQuietly(double u0, double u1, double v0, double v1, double depth);
    // A new extent from the control points or the rubber band, then the
    // camera and the output size follow it.
    void setLimits(double u0, double u1, double v0, double v1, double depth);
    void onRubberBandMotionFinished(const RubberBand& band);
    void onToolDisabled(Tool* tool);
    void setOutputSize(int width, int height);
    void estimateGroundSampleDistance();
    void setRunning(bool running);
    void saveSettings();
    void onOrthophotoBuilderFinished(const VeskCore::JobResult<VeskCore::RunSummary>& result);

    OrthoPhotoKind mKind;
    OrthoPhotoWizard* mWizard;
    QDoubleSpinBox* mDistance;
    QDoubleSpinBox* mRotation;
    QDoubleSpinBox* mX;
    QDoubleSpinBox* mY;
    QDoubleSpinBox* mExtent[6];
    QPushButton* mLimitsFromControlPoints;
    QPushButton* mLimitsWithRubberBand;
    QPushButton* mReset;
    QCheckBox* mShowPoints;
    QCheckBox* mExportImage;
    QCheckBox* mExportWorld;
    QCheckBox* mExportDem = nullptr;
    QComboBox* mElevationAxis = nullptr;
    QSpinBox* mWidth;
    QSpinBox* mHeight;
    SpinBoxLocker* mLocker;
    QDoubleSpinBox* mGsd;
    QCheckBox* mColorBalance;
    QSpinBox* mCamerasPerPixel;
    QComboBox* mBlending;
    QPushButton* mSelectCameras;
    QLabel* mSelectedCamerasLabel;
    QComboBox* mReference = nullptr;
    QLabel* mOutcome;
    std::vector<QWidget*> mCameraWidgets;
    std::vector<QWidget*> mExtentWidgets;

    // The camera's axes on the reference plane.
    OrthoCameraPlacement::Frame mFrame;
    Eigen::MatrixXd mCurrentViewPoints;
    std::vector<DozuViD::Camera*> mSelectedCameras;
    OrthoPhotoRenderObject* mGhost = nullptr;
    // The rubber band while it runs in the view (the wizard is minimised).
    QPointer<RubberBandTool> mRubberBand;
    bool mEntered = false;
    bool mInExtentUpdate = false;
    QString mFileName;
    // The run going on; the job holds it too.
    std::shared_ptr<OrthoPhotoBuilder> mBuilder;
};
