#pragma once
// Runs the structure-from-motion engine on a worker thread and builds the
// camera, sparse-cloud and control-point elements of its result there; back
// on the driver's thread they reach the document through one
// AddOrientationCommand, as every driver's results do (EngineDriverQt). For
// the run the two reprojection thresholds of the settings are scaled to the
// working image resolution and put back afterwards
// (DozuViD::ScaledReprojectionThresholds).
#include <vector>

#include <QString>
#include <QVector>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraConstraint.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/EngineDriverQt.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"

namespace DozuViD {
class Miravel;
}

class MiravelDriverQt : public EngineDriverQt {
    Q_OBJECT
public:
    using CameraList = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

    MiravelDriverQt(WorkspaceDocument* document, const CameraList& cameras, SettingsQt* settings);
    ~MiravelDriverQt() override;

    void setRunFromImportedMatching(bool value) { mFromImportedMatching = value; }
    void setCreateWorkspaceElements(bool value) { mCreateElements = value; }
    void setPointConstraints(const std::vector<DozuViD::PointConstraint>& constraints) { mPointConstraints = constraints; }
    void setCameraConstraints(const std::vector<DozuViD::CameraConstraint>& constraints)
    {
        mCameraConstraints = constraints;
    }
    void setProjectionMethod(const QString& method) { mProjectionMethod = method; }

    // After the thread finished.
    CameraList orientedCameras() const { return mOrientedCameras; }
    VeskCore::Pointer0<DozuViD::PointCloud> pointCloud() const { return mPointCloud; }
    const QVector<WorkspaceCameraPtr>& cameraElements() const { return mCameraElements; }
    WorkspacePointCloudPtr cloudElement() const { return mCloudElement; }
    // The names of the photographs left out of the project because they
    // could not be read when their elements were made (the reasons are in
    // the log and the summary's message).
    const std::vector<std::string>& skippedPhotos() const { return mSkippedPhotos; }
    const QVector<WorkspaceControlPointPtr>& controlPointElements() const { return mControlPointElements; }

    // ---- Aliases: other names of operations above ----
    // The run on cameras of known parameters.
    void setKnownCameraParameters(bool value) { setRunFromImportedMatching(value); }
    // EngineDriverQt::addToWorkspace.
    void addResultsToWorkspace() { addToWorkspace(); }
    // ---- end of aliases ----

protected:
    void takeSnapshot() override;
    void run() override;
    std::string taskName() const override { return "Orientation"; }
    UndoCommand* makeAddCommand() override;
    void controlEngine(Control control) override;
    bool hasEngine() const override { return mEngine != nullptr; }

private:
    void buildElements(const CameraList& all);
    VeskCore::RunSummary runEngine();

    CameraList mCameras;
    bool mFromImportedMatching = false;
    bool mCreateElements = true;
    std::vector<DozuViD::PointConstraint> mPointConstraints;
    std::vector<DozuViD::CameraConstraint> mCameraConstraints;
    QString mProjectionMethod;
    // Taken in start(): the application's up axis is Y.
    bool mUpIsY = false;
    std::string mTempPath; // the context's temporary folder, for the camera elements
    DozuViD::Miravel* mEngine = nullptr;

    CameraList mOrientedCameras;
    VeskCore::Pointer0<DozuViD::PointCloud> mPointCloud;
    QVector<WorkspaceCameraPtr> mCameraElements;
    WorkspacePointCloudPtr mCloudElement;
    QVector<WorkspaceControlPointPtr> mControlPointElements;
    std::vector<std::string> mSkippedPhotos;
    std::vector<std::string> mSkipReasons;
};
