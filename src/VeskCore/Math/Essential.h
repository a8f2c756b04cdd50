#pragma once
// Essential matrix E of a calibrated pair of photographs (q^T E p = 0 for
// the normalised image points p = K0^-1 x0 of the first and q = K1^-1 x1 of
// its match in the second; E = [t]x R for the motion X1 = R X0 + t). A model
// of the robust sampler over pixel correspondences (4 rows x0, y0, x1, y1):
// samples of six, the five-point solver on the first five and the sixth
// choosing among its roots; residuals are squared Sampson distances in
// pixels of the fundamental matrix K1^-T E K0^-1.
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

class Essential {
public:
    Essential();
    Essential(const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1);

    // The real roots (up to ten, unit Frobenius norm) of the five
    // normalised correspondences p (first photograph) and q (second).
    static std::vector<Eigen::Matrix3d> fivePoint(const Eigen::Matrix<double, 2, 5>& p,
                                                  const Eigen::Matrix<double, 2, 5>& q);
    // The nearest essential matrix (singular values 1, 1, 0) of M.
    static Eigen::Matrix3d nearest(const Eigen::Matrix3d& M);
    // The four motions (R, t with |t| = 1) that E admits.
    static void decompose(const Eigen::Matrix3d& E, Eigen::Matrix3d R[4], Eigen::Vector3d t[4]);

    // Six columns: the five-point roots of the first five, the one that fits
    // all six best. Eight or more: the linear estimate projected onto the
    // essential matrices. Fewer than six: E stays.
    void fit(const Eigen::MatrixXd& data);
    // The linear estimate on all columns (eight or more).
    void linear(const Eigen::MatrixXd& data);
    // The motion refined by Levenberg-Marquardt on the Sampson distances in
    // pixels of all columns (eight or more), from the current E (or the
    // linear estimate when there is none).
    void refine(const Eigen::MatrixXd& data);
    // True when two of the sample's points coincide in either photograph.
    bool isDegenerate(const Eigen::MatrixXd& data) const;
    // Squared Sampson distance in pixels of every column.
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const;

    const Eigen::Matrix3d& getMatrix() const { return mE; }
    Eigen::Matrix3d getFundamental() const { return mK1inv.transpose() * mE * mK0inv; }
    static int getSampleSize() { return 6; }
    static int getMinimumRefineSize() { return 8; }

private:
    // The columns in normalised coordinates (p in rows 0-1, q in rows 2-3).
    Eigen::MatrixXd normalised(const Eigen::MatrixXd& data) const;

    Eigen::Matrix3d mE;
    Eigen::Matrix3d mK0inv;
    Eigen::Matrix3d mK1inv;
};

} // namespace VeskCore
