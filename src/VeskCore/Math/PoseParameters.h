#pragma once
// Rotation-vector parameters shared by the pose refinements.
#include <Eigen/Core>

namespace VeskCore {
namespace Math {

// Axis times angle through the unit quaternion of R (w clamped to [-1, 1]);
// zero when the quaternion's vector part vanishes (|v|^2 < 1e-24).
Eigen::Vector3d rotationVector(const Eigen::Matrix3d& R);
// The rotation by |v| about v / |v|; the identity when |v| <= 2^-52.
Eigen::Matrix3d rotationFromVector(const Eigen::Vector3d& v);
// Squared pixel distance, per column of data (X, Y, Z, then u, v in its last
// two rows), between the observation and the projection by the 3x4 P. NaN
// everywhere when P or data has the wrong shape.
void squaredPixelErrors(const Eigen::MatrixXd& P, const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
// Refines the pose of P = K [R | t] by Levenberg-Marquardt over the rotation
// vector and translation, minimising the pixel errors of data (as above).
// P is left unchanged when it cannot be decomposed into a finite pose.
void refinePose(const Eigen::MatrixXd& K, Eigen::MatrixXd& P, const Eigen::MatrixXd& data);

} // namespace Math
} // namespace VeskCore
