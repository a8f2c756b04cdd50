#pragma once
// 3-D homography between two projective clusters judged in their cameras:
// the moved cluster's cameras are carried into the fixed frame by H, every
// common point is re-triangulated from all cameras and its mean squared
// reprojection error is the error. H maps the fixed frame onto the moved
// one, (Y, 1) ~ H (X, 1); the correspondences are 6 x N (X, then Y).
#include "VeskCore/Math/Homography3D.h"

#include <cstdint>
#include <vector>

namespace VeskCore {

class Homography3DPPM : public Homography3D {
public:
    Homography3DPPM();
    // Empty or unequal lists and a negative nOfFixedCameras are refused (the
    // object then holds no input and every error is NaN).
    Homography3DPPM(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                    const std::vector<Eigen::MatrixXd>& observations);
    void setInput(const std::vector<Eigen::MatrixXd>& cameras, int nOfFixedCameras,
                  const std::vector<Eigen::MatrixXd>& observations);

    // One error per point (the data's coordinates are not used beyond their
    // count); NaN for a point that cannot be triangulated.
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) { computeErrors(data, errors); }

private:
    std::vector<Eigen::MatrixXd> mCameras;
    std::vector<Eigen::MatrixXd> mMovedCameras;
    std::vector<Eigen::MatrixXd> mObservations;
    std::int32_t nOfFixedCameras = 0;
    std::int32_t mNumPoints = 0;
    std::int32_t mNumCameras = 0;
};

} // namespace VeskCore
