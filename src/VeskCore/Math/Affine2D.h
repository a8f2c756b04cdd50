#pragma once
// Plane-to-plane affine transform u = a x + b y + c, v = d x + e y + f held
// as a 3x3 matrix, fitted exactly to three correspondences; also a model of
// the robust sampling estimator. Correspondence matrices hold one column per
// pair: (x, y, u, v) or homogeneous (x, y, w, u, v, w').
#include <Eigen/Core>

namespace VeskCore {

class Affine2D {
public:
    // Identity.
    Affine2D();

    Eigen::MatrixXd& getModel() { return mM; }
    const Eigen::MatrixXd& getModel() const { return mM; }

    // Exact map of (x_i, y_i) onto (u_i, v_i), i = 0..2, given as
    // (x0, y0, x1, y1, x2, y2) and (u0, v0, u1, v1, u2, v2).
    void computeFromThreePoints(const double source[6], const double target[6]);
    // The same from a correspondence matrix of 4 or 6 rows and 3 columns;
    // any other shape is reported and leaves the transform unchanged.
    void compute(const Eigen::MatrixXd& correspondences);
    void estimate(const Eigen::MatrixXd& correspondences) { compute(correspondences); }
    void reEstimate(const Eigen::MatrixXd& correspondences) { compute(correspondences); }
    void refine(const Eigen::MatrixXd&) {}

    // True when the first three source or target points are collinear
    // (1e-6); false after a reported shape error.
    bool isDegenerate(const Eigen::MatrixXd& correspondences) const;
    // N x 2 algebraic residuals.
    void computeResiduals(const Eigen::MatrixXd& correspondences, Eigen::MatrixXd& residuals) const;
    // First-order geometric error of every correspondence.
    void computeErrors(const Eigen::MatrixXd& correspondences, Eigen::VectorXd& errors) const;

    int getSampleSize() const { return 3; }
    int getMinRefineSize() const { return 3; }

private:
    Eigen::MatrixXd mM;
};

} // namespace VeskCore
