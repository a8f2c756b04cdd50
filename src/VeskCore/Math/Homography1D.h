#pragma once
// Projective map between two lines, y = (a x + b) / (c x + d), held as
// H = [a b; c d] with H(1,1) = 1 after every estimate, and a matrix of the
// inverse map (any non-zero multiple of H^-1).
//
// Correspondences: one column each, either 2 rows (x_i; y_i) or 4 rows
// (x_i; w_i; y_i; w'_i) of homogeneous points. An estimate that breaks down
// numerically leaves the map unchanged.
#include <Eigen/Core>

namespace VeskCore {

class Homography1D {
public:
    // The identity map.
    Homography1D();
    explicit Homography1D(const Eigen::MatrixXd& correspondences);

    // Normalised linear estimate from three or more correspondences; T1 and
    // T2 receive the normalisations of the two lines.
    void compute(const Eigen::MatrixXd& correspondences, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2);
    void compute(const Eigen::MatrixXd& correspondences);
    // Exact null space of the raw system; fails when no single map fits.
    void computeUnnormalized(const Eigen::MatrixXd& correspondences);
    // Closed form through three correspondences of a 2x3 matrix.
    void computeFromThreePoints(const Eigen::MatrixXd& correspondences);

    bool isDegenerate(const Eigen::MatrixXd& sample) const;
    int getSampleSize() const { return 3; }
    int getMinRefineSize() const { return 0; }
    const Eigen::MatrixXd& getMatrix() const { return mH; }
    const Eigen::MatrixXd& getInverseMatrix() const { return mInverse; }
    // Symmetric squared transfer error of every correspondence.
    void computeErrors(const Eigen::MatrixXd& correspondences, Eigen::VectorXd& errors) const;

    double map(double x) const;
    double mapInverse(double y) const;

    // Homogeneous points (x_i, 1) and (y_i, 1) of both lines; in the 4-row
    // form each point is divided by its weight.
    static void splitCorrespondences(const Eigen::MatrixXd& correspondences, Eigen::MatrixXd& P, Eigen::MatrixXd& Q);

private:
    bool setNormalized(const Eigen::Matrix2d& H, const Eigen::Matrix2d& inverse);

    Eigen::MatrixXd mH;
    Eigen::MatrixXd mInverse;
};

} // namespace VeskCore
