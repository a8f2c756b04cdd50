#pragma once
// One plane of the plane and section tools: a rectangle width x height
// around centre in the plane of uAxis and vAxis, with the unit normal and
// the thickness of the slice along it. Project coordinates, doubles.
#include <Eigen/Core>

struct SectionPlane {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();
    Eigen::Vector3d uAxis = Eigen::Vector3d::UnitX();
    Eigen::Vector3d vAxis = Eigen::Vector3d::UnitY();
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
};
