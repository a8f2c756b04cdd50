#pragma once
// One key point of the camera animation: position, orientation quaternion
// (w, x, y, z; identity by default) and time.
#include <Eigen/Core>
#include <Eigen/Geometry>

struct CameraKeyPoint {
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();
    float time = 0.0f;
};
