#pragma once
// A snapshot of a camera controller for restoring it later: the active
// style (0 free look, 1 orbit, 2 pivot), the camera's world pose and the
// orbit and pivot styles' own state.
#include <cstdint>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "Rendering/OrbitState.h"

struct CameraControllerState {
    std::int32_t style = 0;
    Eigen::Vector3d cameraPosition = Eigen::Vector3d::Zero();
    Eigen::Quaterniond cameraOrientation = Eigen::Quaterniond::Identity();
    OrbitState orbitState;
    OrbitState pivotState;
};
