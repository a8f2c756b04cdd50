#pragma once
// What the new-project wizard's pages hand to each other: the input
// cameras, the constraints, the options, the phases' settings and each
// phase's result, over the services the wizard was built with. The wizard
// is one (it derives from it); its pages reach it through
// QWizardPage::wizard() and a checked cast, so they need no wizard class.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/WizardSettingsCopy.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

class BAParametersWidget;
class QWizard;
class SettingsQt;
class WorkspaceDocument;
namespace VeskCore {
class Settings;
}

using PointConstraint = DozuViD::PointConstraint;
using CameraConstraint = DozuViD::CameraConstraint;

class ProjectSetupState {
public:
    using CameraPtr = VeskCore::Pointer0<DozuViD::Camera>;

    ProjectSetupState(const InterfaceServices& services, bool knownCameraParameters, const QStringList& photos);
    // With fromExistingProject, removes the two temporary constraint files
    // it was handed (a file that cannot be removed is logged).
    virtual ~ProjectSetupState();
    ProjectSetupState(const ProjectSetupState&) = delete;
    ProjectSetupState& operator=(const ProjectSetupState&) = delete;

    // The state of the wizard a page belongs to; null for another wizard.
    static ProjectSetupState* of(QWizard* wizard);

    const InterfaceServices& services() const { return mServices; }
    // The values the pages changed, into the application's store.
    void commitSettings() { mSettingsCopy.commit(); }
    // The copy the pages edit.
    SettingsQt& editedSettings() const { return mSettingsCopy.copy(); }
    WorkspaceDocument& workspaceDocument() const;
    // The application's settings store; null without one.
    VeskCore::Settings* applicationSettings() const;
    // The same store when it is the application's kind, else null.
    SettingsQt* applicationStore() const;
    const QStringList& photos() const { return mPhotos; }

    std::list<CameraPtr>& cameras() { return mCameras; }
    std::vector<CameraPtr> orientedCameras() const { return mOrientedCameras; }
    void setOrientedCameras(std::vector<CameraPtr>&& cameras) { mOrientedCameras = std::move(cameras); }
    VeskCore::Pointer0<DozuViD::PointCloud> sparsePointCloud() const { return mSparsePointCloud; }
    void setSparsePointCloud(const VeskCore::Pointer0<DozuViD::PointCloud>& cloud) { mSparsePointCloud = cloud; }
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> densePointCloud() const { return mDensePointCloud; }
    void setDensePointCloud(const VeskCore::Pointer0<VeskBramor::StereoPointCloud>& cloud)
    {
        mDensePointCloud = cloud;
    }
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh() const { return mMesh; }
    void setMesh(const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh) { mMesh = mesh; }
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedMesh() const { return mTexturedMesh; }
    void setTexturedMesh(const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>& mesh) { mTexturedMesh = mesh; }

    // How the last phase of the run ended (the one that ended the chain).
    const VeskCore::RunSummary& lastRunSummary() const { return mLastRunSummary; }
    void setLastRunSummary(const VeskCore::RunSummary& summary) { mLastRunSummary = summary; }
    // How every phase of the last run ended, in their order.
    const std::vector<VeskCore::RunSummary>& runSummaries() const { return mRunSummaries; }
    void setRunSummaries(std::vector<VeskCore::RunSummary> summaries) { mRunSummaries = std::move(summaries); }
    // The names of the photographs the orientation left out because they
    // could not be read.
    const std::vector<std::string>& skippedPhotos() const { return mSkippedPhotos; }
    void setSkippedPhotos(const std::vector<std::string>& photos) { mSkippedPhotos = photos; }
    bool orientationSucceeded() const { return mOrientationSucceeded; }
    void setOrientationSucceeded(bool value) { mOrientationSucceeded = value; }
    bool denseSucceeded() const { return mDenseSucceeded; }
    void setDenseSucceeded(bool value) { mDenseSucceeded = value; }
    bool meshSucceeded() const { return mMeshSucceeded; }
    void setMeshSucceeded(bool value) { mMeshSucceeded = value; }
    bool texturingSucceeded() const { return mTexturingSucceeded; }
    void setTexturingSucceeded(bool value) { mTexturingSucceeded = value; }
    bool computeDense() const { return mComputeDense; }
    void setComputeDense(bool value) { mComputeDense = value; }
    bool computeMesh() const { return mComputeMesh; }
    void setComputeMesh(bool value) { mComputeMesh = value; }
    bool computeTexture() const { return mComputeTexture; }
    void setComputeTexture(bool value) { mComputeTexture = value; }
    bool knownCameraParameters() const { return mKnownCameraParameters; }
    bool maskCameras() const { return mMaskCameras; }
    void setMaskCameras(bool value) { mMaskCameras = value; }
    bool importPointConstraints() const { return mImportPointConstraints; }
    void setImportPointConstraints(bool value) { mImportPointConstraints = value; }
    bool importCameraConstraints() const { return mImportCameraConstraints; }
    void setImportCameraConstraints(bool value) { mImportCameraConstraints = value; }
    bool checkOnlineCalibration() const { return mCheckOnlineCalibration; }
    void setCheckOnlineCalibration(bool value) { mCheckOnlineCalibration = value; }
    bool importParametersFromText() const { return mImportParametersFromText; }
    void setImportParametersFromText(bool value) { mImportParametersFromText = value; }
    // 0: position and rotation matrix, 1: position and Euler angles.
    int rotationFormat() const { return mRotationFormat; }
    void setRotationFormat(int value) { mRotationFormat = value; }
    // The axes of the three Euler rotations: 0 X, 1 Y, 2 Z.
    int angleAxis1() const { return mAngleAxis1; }
    void setAngleAxis1(int value) { mAngleAxis1 = value; }
    int angleAxis2() const { return mAngleAxis2; }
    void setAngleAxis2(int value) { mAngleAxis2 = value; }
    int angleAxis3() const { return mAngleAxis3; }
    void setAngleAxis3(int value) { mAngleAxis3 = value; }

    std::vector<PointConstraint>& pointConstraints() { return mPointConstraints; }
    void setPointConstraints(const std::vector<PointConstraint>& constraints) { mPointConstraints = constraints; }
    std::vector<CameraConstraint>& cameraConstraints() { return mCameraConstraints; }
    void setCameraConstraints(const std::vector<CameraConstraint>& constraints) { mCameraConstraints = constraints; }
    const QString& projectionMethod() const { return mProjectionMethod; }
    void setProjectionMethod(const QString& method) { mProjectionMethod = method; }

    // Opened from cameras of an existing project.
    bool fromExistingProject() const { return mFromExistingProject; }
    void setFromExistingProject() { mFromExistingProject = true; }
    // The temporary files of the existing project's 2-D measurements and
    // 3-D coordinates of its control points, written by the caller; removed
    // when the wizard ends.
    void setTemporaryConstraintFiles(const QString& points2d, const QString& points3d)
    {
        mConstraintFile2d = points2d;
        mConstraintFile3d = points3d;
    }
    const QString& temporaryConstraintFile2d() const { return mConstraintFile2d; }
    const QString& temporaryConstraintFile3d() const { return mConstraintFile3d; }

    // The constraints page's bundle-adjustment parameters while its option
    // is on (not owned), else null.
    BAParametersWidget* baParametersWidget() const { return mBaParametersWidget; }
    void setBaParametersWidget(BAParametersWidget* widget) { mBaParametersWidget = widget; }

    const SettingsQt& miravelSettings() const { return *mMiravelSettings; }
    const SettingsQt& stereoSettings() const { return *mStereoSettings; }
    const SettingsQt& meshSettings() const { return *mMeshSettings; }

    // Copies of the store (values, marks, defaults).
    void setMiravelSettings(const SettingsQt& settings);
    void setStereoSettings(const SettingsQt& settings);
    void setMeshSettings(const SettingsQt& settings);

private:
    InterfaceServices mServices;
    // The pages edit it; the wizard commits it on Finish.
    WizardSettingsCopy mSettingsCopy{mServices};
    QStringList mPhotos;
    std::list<CameraPtr> mCameras;
    std::unique_ptr<SettingsQt> mMiravelSettings;
    std::unique_ptr<SettingsQt> mStereoSettings;
    std::unique_ptr<SettingsQt> mMeshSettings;
    std::vector<CameraPtr> mOrientedCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparsePointCloud;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> mDensePointCloud;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mMesh;
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mTexturedMesh;
    VeskCore::RunSummary mLastRunSummary;
    std::vector<VeskCore::RunSummary> mRunSummaries;
    std::vector<std::string> mSkippedPhotos;
    bool mOrientationSucceeded = false;
    bool mDenseSucceeded = false;
    bool mMeshSucceeded = false;
    bool mTexturingSucceeded = false;
    bool mComputeDense = false;
    bool mComputeMesh = false;
    bool mComputeTexture = false;
    bool mKnownCameraParameters = false;
    std::vector<PointConstraint> mPointConstraints;
    std::vector<CameraConstraint> mCameraConstraints;
    QString mProjectionMethod;
    int mRotationFormat = 1;
    int mAngleAxis1 = 0;
    int mAngleAxis2 = 1;
    int mAngleAxis3 = 2;
    bool mImportParametersFromText = false;
    bool mMaskCameras = false;
    bool mImportPointConstraints = false;
    bool mImportCameraConstraints = false;
    bool mCheckOnlineCalibration = true;
    bool mFromExistingProject = false;
    QString mConstraintFile2d;
    QString mConstraintFile3d;
    BAParametersWidget* mBaParametersWidget = nullptr;
};
