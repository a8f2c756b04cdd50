#pragma once
// Candidate relative poses of a calibrated pair (the second camera's motion
// X1 = R X0 + t, |t| = 1) from an essential matrix or a plane-induced
// homography, and their support by the correspondences: triangulated in
// front of both cameras, reprojected within a pixel threshold in both
// photographs, and seen under a least ray angle (parallax).
#include <vector>

#include <Eigen/Core>

namespace VeskCore {
namespace TwoViewPose {

struct Candidate {
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
};

struct Support {
    std::vector<int> columns;         // supporting correspondences, ascending
    double medianAngleDegrees = 0.0;  // median ray angle of the supporting ones
    // Sum over all correspondences of the larger squared reprojection error
    // of the two photographs, capped at the squared threshold; one without
    // support costs the cap.
    double cost = 0.0;
};

// The four motions of an essential matrix.
std::vector<Candidate> fromEssential(const Eigen::Matrix3d& E);
// The motions a homography x1 ~ H x0 (pixels) admits with the plane in front
// (up to eight, both signs of H); none when it is a pure rotation.
std::vector<Candidate> fromHomography(const Eigen::Matrix3d& H, const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1);

// Support of a motion by the pixel correspondences data (4 x N: x0 y0 x1 y1).
Support support(const Candidate& pose, const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1,
                const Eigen::MatrixXd& data, double thresholdPixels, double minimumAngleDegrees);

// Angle in degrees between two rotations.
double rotationAngleDegrees(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B);

} // namespace TwoViewPose
} // namespace VeskCore
