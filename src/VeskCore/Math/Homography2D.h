#pragma once
// Planar homography x' ~ H x between two images, estimated from point
// correspondences: one column per correspondence, 4 rows (x, y, x', y') or
// 6 rows (two homogeneous 3-vectors). A model of the robust sampler.
#include <Eigen/Core>

namespace VeskCore {

class Homography2D {
public:
    Homography2D();

    // Normalised linear estimate (H(2,2) = 1); T1 and T2 receive the two
    // conditioning similarities.
    void compute(const Eigen::MatrixXd& data, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2);
    void compute(const Eigen::MatrixXd& data);
    // The same estimate, returned instead of stored.
    static Eigen::MatrixXd computeHomography(const Eigen::MatrixXd& data);
    // Estimate from the exact null space (full-pivoting LU) of the normalised
    // system: for exact data such as a minimal sample.
    void computeExact(const Eigen::MatrixXd& data);
    // Linear estimate on all columns refined by Levenberg-Marquardt on the
    // first-order geometric error; nothing below 9 columns.
    void refine(const Eigen::MatrixXd& data);

    // True when three of the first four points are collinear in either image.
    bool isDegenerate(const Eigen::MatrixXd& data) const;

    // First-order geometric error of every column.
    static void computeErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
    {
        computeErrors(mH, data, errors);
    }
    // |p - H^-1 q|^2 + |q - H p|^2 of every column.
    static void computeSymmetricTransferErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data,
                                               Eigen::VectorXd& errors);

    static int getSampleSize() { return 4; }
    static int getMinRefineSize() { return 9; }
    static const Eigen::MatrixXd& getHomography(const Eigen::MatrixXd& model) { return model; }
    const Eigen::MatrixXd& getMatrix() const { return mH; }
    const Eigen::MatrixXd& getHomography() const { return mH; }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

private:
    Eigen::MatrixXd mH;
};

} // namespace VeskCore
