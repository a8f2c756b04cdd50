#pragma once
// The workspace box (the region the dense stages work in): its centre, its
// half-extents along its own axes (the box spans -halfExtents to
// +halfExtents, as the drivers' regions do) and its orientation. The
// document holds it; the project file, the 3-D view, the bounding-box
// command and the drivers take it from there.
#include <Eigen/Core>
#include <Eigen/Geometry>

struct WorkspaceBox {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Vector3d halfExtents = Eigen::Vector3d::Ones();
    Eigen::Quaterniond orientation = Eigen::Quaterniond::Identity();

    // Exact, component by component (the orientation's four numbers too).
    bool operator==(const WorkspaceBox& o) const
    {
        return centre == o.centre && halfExtents == o.halfExtents && orientation.coeffs() == o.orientation.coeffs();
    }
    bool operator!=(const WorkspaceBox& o) const { return !(*this == o); }

    // The box after the world transformation p -> s (R p) + t (R = Rx Ry Rz
    // of the angles in degrees, s per axis): the half-extents scale, the
    // orientation turns by R. inverseTransformed undoes it (the scale first,
    // so also for a scale that differs per axis; a zero scale counts as 1).
    WorkspaceBox transformed(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                             const Eigen::Vector3d& scale) const;
    WorkspaceBox inverseTransformed(const Eigen::Vector3d& translation, const Eigen::Vector3d& degrees,
                                    const Eigen::Vector3d& scale) const;
};

// R = Rx Ry Rz of a world transformation's angles in degrees.
Eigen::Matrix3d worldRotationXYZ(const Eigen::Vector3d& degrees);
