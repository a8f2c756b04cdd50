#pragma once
// Pose P = K [R | t] of a calibrated camera from 3-D to 2-D correspondences
// (5 x N: X, Y, Z, u, v) by the direct least-squares (DLS) method, with a
// Levenberg-Marquardt refinement. A model of the robust sampler.
#include <Eigen/Core>

namespace VeskCore {

class Pnp {
public:
    explicit Pnp(const Eigen::MatrixXd& K);

    // DLS estimate from at least 3 columns, solved once in a world frame
    // turned by a rough rotation from the data, so that the camera's
    // rotation there is far from the Cayley singularity (in the four frames
    // of the identity and the half turns when it is not); P is unchanged
    // when no candidate pose survives (all behind the camera, no real root).
    void compute(const Eigen::MatrixXd& data);
    // Refinement of rotation vector and translation; needs at least 6 columns.
    void refine(const Eigen::MatrixXd& data);
    // Squared reprojection distance of every column under P.
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const;
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }

    static int getSampleSize() { return 3; }
    static int getMinRefineSize() { return 6; }
    const Eigen::MatrixXd& getProjectionMatrix() const { return mP; }
    const Eigen::MatrixXd& getMatrix() const { return mP; }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

private:
    Eigen::MatrixXd mP;
    Eigen::MatrixXd mK;
    Eigen::MatrixXd mKinv;
};

} // namespace VeskCore
