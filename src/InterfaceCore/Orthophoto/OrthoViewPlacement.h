#pragma once
// The orthophoto page's placement, without widgets or a 3-D view: from the
// page's values (OrthoPlacementValues) the camera frame on the reference
// plane, the camera's pose placed from the plane or on an axis extent, the
// view projection of a run, the run's options, the ghost of the output's
// border and the output's aspect and diagonal.
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOptions.h"
#include "InterfaceCore/Orthophoto/OrthoPlacementValues.h"

class OrthoViewPlacement {
public:
    // An orthographic camera: world pose and square window side.
    struct Pose {
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
        Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
        double window = 1;
    };
    // A run's inputs; planeFound false when the points span no plane,
    // problem the options' reason when they cannot run.
    struct Run {
        OrthoPhotoOptions options;
        Eigen::Matrix4d viewProjection = Eigen::Matrix4d::Identity();
        bool planeFound = false;
        std::string problem;
        bool ok() const { return planeFound && problem.empty(); }
    };

    explicit OrthoViewPlacement(const OrthoPlacementValues& values) : mValues(values) {}

    // The points the reference plane is fitted to (workspace, columns).
    Eigen::MatrixXd planePoints() const;
    // The camera's axes: the axis frame (turned by the scene), or for the
    // other modes the plane's normal towards the saved view and its up
    // axis; none when the points span no plane.
    std::optional<OrthoCameraPlacement::Frame> planeFrame() const;
    // The plane's centre (the current view's first point), world.
    Eigen::Vector3d planeOrigin() const;
    // The camera at the distance, turn and offsets from the plane (a
    // negative distance looks from the other side).
    Pose poseFromPlane() const;
    // The camera above the extent's centre at its larger side, turned.
    Pose poseOnExtent() const;
    // Workspace to normalised view of the run: the view's camera, or on the
    // axis plane the extent with square pixels.
    Eigen::Matrix4d viewProjection() const;
    Run run() const;
    // The output's outer border on the plane (workspace), four corners; none
    // when the run cannot be made.
    std::vector<Eigen::Vector3d> ghostCorners() const;
    // (aspect H / W, diagonal in workspace units) of the output; (0, 0)
    // without a view.
    Eigen::Vector2d aspectAndDiagonal() const;

private:
    OrthoPlacementValues mValues;
};
