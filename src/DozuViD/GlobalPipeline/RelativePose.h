#pragma once
// One view pair of the global orientation: the view indices of the match's
// first and second camera, the relative pose (R_ij, t_ij) that carries
// camera i's coordinates into camera j's (x_j = R_ij x_i + t_ij, so that
// R_j = R_ij R_i and t_ij points along R_j (c_i - c_j); its length means
// nothing), the number of inlier tracks as weight, and the match it comes
// from (borrowed).
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace DozuViD {

class ViewMatch;

struct RelativePose {
    std::uint32_t firstView = 0;
    std::uint32_t secondView = 0;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    float weight = 1.0f;
    ViewMatch* viewMatch = nullptr;
};

using RelativePoses = std::vector<RelativePose>;
// Global world-to-camera rotations and camera centres, by view index.
using Rotations = std::vector<Eigen::Matrix3d>;
using Positions = std::vector<Eigen::Vector3d>;

} // namespace DozuViD
