#pragma once
// The one convention of a camera pose given as a position and three angles
// or a matrix (the camera-parameter pages of the new-project wizard). The
// angles are degrees about the chosen axes (0 X, 1 Y, 2 Z); M = R1 R2 R3,
// right-handed rotations with the first on the left (X, Y, Z: omega, phi,
// kappa); the camera's rotation is R = diag(1, -1, -1) M^T. The position c is
// the camera's centre in world coordinates and its translation t = -R c.
#include <Eigen/Core>

namespace DozuViD {
class Camera;
}

namespace CameraPoseConvention {

// The right-handed rotation by the angle (radians) about the axis; the
// identity for an axis that is none of 0, 1, 2.
Eigen::Matrix3d axisRotation(int axis, double radians);
// R1 R2 R3 of the three angles in degrees.
Eigen::Matrix3d composedRotation(const Eigen::Vector3d& degrees, int axis1, int axis2, int axis3);
// The camera's rotation from three angles in degrees: diag(1, -1, -1) M^T.
Eigen::Matrix3d rotationFromAngles(const Eigen::Vector3d& degrees, int axis1, int axis2, int axis3);
// diag(1, -1, -1) m: the second and third rows negated.
Eigen::Matrix3d flipYZ(const Eigen::Matrix3d& m);
// Gives the camera the rotation, then the translation -R c with R as the
// camera keeps it.
void applyPose(DozuViD::Camera& camera, const Eigen::Matrix3d& rotation, const Eigen::Vector3d& centre);

} // namespace CameraPoseConvention
