#pragma once
// The result of a bundle adjustment on the open project: the oriented
// cameras' poses and observation lists, the calibrations' matrices and
// distortion, the sparse points' positions and observations and the control
// points' positions (triangulated again from the adjusted cameras by the
// one who computes the edit), each as it was and as the adjustment left
// it. Redo writes the adjusted values, undo the saved ones, so that both
// are exact; neither computes.
#include <vector>

#include <Eigen/Core>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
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
    struct ControlState {
        WorkspaceControlPointPtr point;
        Eigen::VectorXd position;
    };
    // One side of the edit; the lists of both sides name the same objects
    // in the same order.
    struct State {
        std::vector<CameraState> cameras;
        std::vector<CalibrationState> calibrations;
        std::vector<PointState> points;
        std::vector<ControlState> controls;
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
    void apply(const State& state);

    std::vector<WorkspacePointCloudPtr> mClouds;
    State mBefore;
    State mAfter;
};
