#pragma once
// Pose P = K [R | t] of a calibrated camera from 3-D to 2-D correspondences
// (5 x N: X, Y, Z, u, v) by Fiore's linear exterior orientation: the ray
// depths from the null space of the homogeneous point matrix, then absolute
// orientation of the scaled rays onto the points. A model of the robust
// sampler.
#include <Eigen/Core>

namespace VeskCore {

class Fiore {
public:
    // P starts as [I | 0].
    explicit Fiore(const Eigen::MatrixXd& K);
    // Estimates at once; with more than 300 correspondences the first 300 are
    // used (there is no model yet to rank them by).
    Fiore(const Eigen::MatrixXd& K, const Eigen::MatrixXd& data);

    // Linear estimate from at most maxPoints correspondences: beyond that,
    // those with the smallest errors under the current model (the first
    // maxPoints while there is no valid model). P is unchanged when the data
    // give no pose.
    void compute(const Eigen::MatrixXd& data, int maxPoints = 300);
    // Linear estimate with the depths in the row space of the point matrix.
    void computeRowSpace(const Eigen::MatrixXd& data);
    // Refinement of rotation vector and translation; needs 6 columns.
    void refine(const Eigen::MatrixXd& data);
    // Squared reprojection distance of every column under P.
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const;
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }

    const Eigen::MatrixXd& getProjectionMatrix() const { return mP; }
    void setProjectionMatrix(const Eigen::MatrixXd& P) { mP = P; }
    const Eigen::MatrixXd& getModel() const { return mP; }
    void setModel(const Eigen::MatrixXd& P) { mP = P; }
    static int getSampleSize() { return 6; }
    static int getMinRefineSize() { return 6; }

    // Rows 0-1 of Kinv [U; 1] (no division by the third row).
    static void normalizeImagePoints(const Eigen::MatrixXd& Kinv, const Eigen::MatrixXd& U, Eigen::MatrixXd& out);
    static void kroneckerProduct(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B, Eigen::MatrixXd& out);

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& data) { compute(data); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

private:
    // P from camera-frame points c (3 x n) and world points X (3 x n).
    bool poseFromDepths(const Eigen::MatrixXd& c, const Eigen::MatrixXd& X);

    Eigen::MatrixXd mP;
    Eigen::MatrixXd mK;
    Eigen::MatrixXd mKinv;
};

} // namespace VeskCore
