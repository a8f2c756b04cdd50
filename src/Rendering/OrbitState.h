#pragma once
// The state of an orbit or pivot camera style, as the camera controller
// saves and restores it: the point turned around, the angles in degrees
// and the distance from the point.
#include <Eigen/Core>

struct OrbitState {
    Eigen::Vector3d target = Eigen::Vector3d::Zero();
    double yaw = 0.0;
    double pitch = 0.0;
    double distance = 0.0;
};
