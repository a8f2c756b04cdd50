#pragma once
// Projection matrix x ~ P (X, 1) of an uncalibrated camera from 3-D to 2-D
// correspondences (5 x N: X, Y, Z, x, y) by the normalised DLT, with a
// refinement of one focal length, principal point, rotation and
// translation. A model of the robust sampler.
#include <Eigen/Core>

namespace VeskCore {

class Resection {
public:
    Resection();

    // Normalised DLT; the third row of P's left block has unit length.
    void compute(const Eigen::MatrixXd& data);
    // Levenberg-Marquardt over (quaternion, t, f, cx, cy) from the current P;
    // with fewer than 10 columns P is left as it is.
    void refine(const Eigen::MatrixXd& data);

    // Squared reprojection distance of every column under the model.
    static void computeErrors(const Eigen::MatrixXd& model, const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(mP, data, errors); }
    // True when the sample's 3-D points lie near a plane or a line.
    bool isDegenerate(const Eigen::MatrixXd& sample) const;

    static int getSampleSize() { return 6; }
    static int getMinRefineSize() { return 10; }
    static const Eigen::MatrixXd& getProjectionMatrix(const Eigen::MatrixXd& model) { return model; }
    const Eigen::MatrixXd& getProjectionMatrix() const { return mP; }
    const Eigen::MatrixXd& getMatrix() const { return mP; }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

private:
    Eigen::MatrixXd mP;
};

} // namespace VeskCore
