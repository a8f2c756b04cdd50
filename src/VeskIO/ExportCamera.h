#pragma once
// A photograph's camera as a scene file records it: where it stands, how it
// is turned and how wide it sees.
#include <string>

#include <Eigen/Core>

namespace VeskIO {

struct ExportCamera {
    std::string name;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    // World to camera; its rows are the camera's right, down and viewing
    // directions in world coordinates.
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    double horizontalFieldOfView = 0.0; // radians
    double aspect = 1.0;                // width / height
};

} // namespace VeskIO
