#pragma once
// The 3-D view's reference system after a model was opened: its largest
// side spans one grid size, it is centred across the up axis and its lowest
// point lies on the ground plane.
#include <Eigen/Core>
#include <Eigen/Geometry>

struct ModelViewFit {
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    double scale = 1.0;

    // From the project's box, the grid size, the up axis (Y or else Z) and
    // the reference rotation. A box without extent is taken as one unit
    // wide, so that a model of equal positions still gets a finite scale.
    static ModelViewFit compute(const Eigen::Vector3d& low, const Eigen::Vector3d& high, double gridSize, bool yUp,
                                const Eigen::Quaterniond& rotation);
};
