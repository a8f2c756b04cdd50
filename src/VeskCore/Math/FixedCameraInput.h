#pragma once
// Input of the cluster-to-cluster models: cameras of the fixed cluster first,
// then those of the moved one, with one 2 x N observation matrix per camera
// (NaN where a camera does not see a point).
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {
namespace Math {

// Checks and stores the input, reporting through the assertion check. Empty or unequal lists and a negative number of
// fixed cameras are refused: the lists are then left empty and the counts 0.
void setFixedCameraInput(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                         const std::vector<Eigen::MatrixXd>& observations, std::vector<Eigen::MatrixXd>& mCameras,
                         std::vector<Eigen::MatrixXd>& mMovedCameras, std::vector<Eigen::MatrixXd>& mObservations,
                         std::int32_t& mNOfFixedCameras, std::int32_t& mNumPoints, std::int32_t& mNumCameras);

// Moved camera j = camera j * M, divided by the length of the first three
// entries of its third row; cameras that are not 3 x 4 are left as they are.
void moveCameras(const std::vector<Eigen::MatrixXd>& cameras, int first, const Eigen::MatrixXd& M,
                 std::vector<Eigen::MatrixXd>& moved);

} // namespace Math
} // namespace VeskCore
