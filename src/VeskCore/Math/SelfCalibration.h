#pragma once
// Euclidean upgrade of a projective reconstruction: finds the 4x4 H with
// which every camera P_i H has square pixels, no skew and its principal
// point at the image centre, sweeping the focal length of the first two
// cameras over 0.3 to 3 image diagonals and refining seven parameters of H.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {

class SelfCalibration {
public:
    // sizes: 2 x n, image width (row 0) and height (row 1) of each camera.
    SelfCalibration(const std::vector<Eigen::MatrixXd>& projections, const Eigen::MatrixXd& sizes, bool sameFocal);
    ~SelfCalibration();

    // mode 0 linear, 2 two-part, anything else logarithmic; count multipliers
    // (fewer than 2 are refused and 50 are used).
    void setFocalRange(int mode, int count);
    void setParameters(int mode, int count) { setFocalRange(mode, count); }

    // Mean weighted calibration residual per camera after refinement, or the
    // largest double when the refined focal is out of range or the input
    // cannot be upgraded (fewer than two cameras). Fills the upgraded cameras.
    double compute();
    double computeSharedFocal();
    double computeVaryingFocals();
    void makeFocalRange(Eigen::VectorXd& multipliers);

    const std::vector<Eigen::MatrixXd>& getProjections() const { return mUpgradedProjections; }
    const std::vector<Eigen::MatrixXd>& getProjectionMatrices() const { return mUpgradedProjections; }
    const std::vector<Eigen::MatrixXd>& getInputProjections() const { return mInputProjections; }
    const std::vector<Eigen::MatrixXd>& getCalibrations() const { return mCalibrations; }

    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

private:
    double run(bool shared);

    std::int32_t mMode;
    std::int32_t mFocalCount;
    bool mSameFocal;
    std::vector<Eigen::MatrixXd> mUpgradedProjections;
    std::vector<Eigen::MatrixXd> mInputProjections;
    std::vector<Eigen::MatrixXd> mCalibrations;
    Eigen::Vector3d mWeights;
};

} // namespace VeskCore
