#pragma once
// Projective transform of 3-D space, (target, 1) ~ H (source, 1), from point
// correspondences: 6 x N (source X, Y, Z, then target X, Y, Z) or, for the
// errors, the test and the refinement, 8 x N homogeneous points. A model of
// the robust sampler.
#include <Eigen/Core>

namespace VeskCore {

class Homography3D {
public:
    Homography3D();

    // Normalised linear estimate with H(3,3) = 1 from at least 5 columns; H
    // is unchanged when the data give no finite estimate.
    void compute(const Eigen::MatrixXd& data);
    // Levenberg-Marquardt over the 16 entries of the conditioned matrix.
    void refine(const Eigen::MatrixXd& data);
    // Squared transfer distance of every column; the vector is left as it
    // was for data of the wrong shape.
    static void computeErrors(const Eigen::MatrixXd& model, const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(mH, data, errors); }
    // True when four of the five source or target points are nearly coplanar.
    bool isDegenerate(const Eigen::MatrixXd& sample) const;
    // Coplanarity of columns a, b, c, d of a 4 x k point matrix (the fourth
    // coordinate is ignored); work receives the four columns.
    static bool isCoplanar(const Eigen::MatrixXd& points, int a, int b, int c, int d, Eigen::MatrixXd& work);

    static int getSampleSize() { return 5; }
    static int getMinRefineSize() { return 5; }
    static const Eigen::MatrixXd& getMatrix(const Eigen::MatrixXd& model) { return model; }
    const Eigen::MatrixXd& getMatrix() const { return mH; }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

protected:
    Eigen::MatrixXd mH;
};

} // namespace VeskCore
