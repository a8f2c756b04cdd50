#pragma once
// The result of a bundle adjustment on the open project: the oriented
// cameras' poses and observation lists, the calibrations' matrices and
// distortion, the sparse points' positions and observations, each as it was
// and as the adjustment left it. Redo writes the adjusted values, undo the
// saved ones, so that both are exact. The control points are triangulated
// again from the adjusted cameras (their positions are kept for undo).
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspacePointCloud.h"

class WorkspaceDocument;

class BundleAdjustmentCommand : public DocumentCommand {
public:
    struct CameraState {
        WorkspaceCameraPtr camera;
        Eigen::MatrixXd rotation;
        Eigen::VectorXd translation;
        DozuViD::Camera::PointList observations;
    };
    struct CalibrationState {
        VeskCore::Pointer0<DozuViD::CameraCalibration> calibration;
        Eigen::MatrixXd K;
        Eigen::VectorXd distortion;
    };
    struct PointState {
        DozuViD::Point* point = nullptr;
        Eigen::MatrixXd position;
        DozuViD::Point::ObservationMap observations;
    };
    // One side of the edit; the lists of both sides name the same objects
    // in the same order.
    struct State {
        std::vector<CameraState> cameras;
        std::vector<CalibrationState> calibrations;
        std::vector<PointState> points;
    };

    // The clouds that own the points, kept alive with the command.
    BundleAdjustmentCommand(const QString& text, std::vector<WorkspacePointCloudPtr> clouds, State before,
                            State after);
    ~BundleAdjustmentCommand() override;

    void redo() override;
    void undo() override;

    const State& before() const { return mBefore; }
    const State& after() const { return mAfter; }

private:
    void apply(const State& state, bool adjusted);

    std::vector<WorkspacePointCloudPtr> mClouds;
    State mBefore;
    State mAfter;
    // The control points' positions before the edit and after the first
    // triangulation.
    std::vector<Eigen::VectorXd> mControlBefore;
    std::vector<Eigen::VectorXd> mControlAfter;
    bool mTriangulated = false;
};
