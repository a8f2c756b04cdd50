#pragma once
// Fundamental matrix F of a pair of photographs (q^T F p = 0 for a point p of
// the first and its match q in the second), from correspondences: one
// column per correspondence, 4 rows (x1, y1, x2, y2) or 6 rows (two
// homogeneous 3-vectors). A model of the robust sampler.
#include <Eigen/Core>

namespace VeskCore {

class Fundamental {
public:
    Fundamental();

    // Normalised eight-point estimate (rank 2, unit Frobenius norm); T1 and T2
    // receive the normalisations. Needs at least 8 columns; F is left as it
    // was when the input cannot give an estimate.
    static void compute(const Eigen::MatrixXd& data, Eigen::MatrixXd& F, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2);
    // The same estimate as a new matrix (the identity when none is possible).
    static Eigen::MatrixXd computeMatrix(const Eigen::MatrixXd& data);
    // The estimate written into the model.
    void compute(const Eigen::MatrixXd& data);
    // Eight-point estimate on all columns refined by Levenberg-Marquardt on the
    // Sampson distance; nothing below 8 columns.
    void refine(const Eigen::MatrixXd& data);

    // True when the points of either photograph all coincide.
    bool isDegenerate(const Eigen::MatrixXd& data) const;
    // Squared Sampson distance of every column.
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const;

    const Eigen::MatrixXd& getMatrix() const { return F; }
    static int getSampleSize() { return 8; }
    static int getMinRefineSize() { return 8; }

    // points (3 x N homogeneous) <- T points.
    static void transformPoints(const Eigen::MatrixXd& T, Eigen::MatrixXd& points);

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

    // Sampson residuals of the eight refinement parameters.
    struct RefineCost {
        Eigen::MatrixXd* F;
        Eigen::MatrixXd data;
    };
    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

private:
    Eigen::MatrixXd F;
};

} // namespace VeskCore
