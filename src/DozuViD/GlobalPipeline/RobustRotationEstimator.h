#pragma once
// Rotation averaging: one world-to-camera rotation per view from the
// relative rotations of view pairs (R_j = R_ij R_i), in three stages:
//   1. a maximum-weight spanning tree of the view graph (weight = the
//      pair's inlier count) chains the relative rotations from view 0,
//      which gets the identity;
//   2. L1 regression in the tangent space: A x ~ b in the L1 sense, where
//      row block k of A x is x_j - x_i and b_k the rotation vector of
//      R_j^T R_ij R_i, then R_v <- R_v Exp(x_v), repeated;
//   3. the same system solved by reweighted least squares with
//      Geman-McClure weights (sigma 3 degrees), repeated.
// Views are 0 .. N-1, every view is in a pair and the pairs connect them.
#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "DozuViD/GlobalPipeline/RelativePose.h"

namespace DozuViD {

class RobustRotationEstimator {
public:
    typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int> SparseMatrix;

    struct Options {
        std::int32_t maxL1Iterations = 10;
        std::int32_t maxIrlsIterations = 100;
    };

    struct Summary {
        bool succeeded = false;
        std::int32_t treeEdges = 0;
        std::int32_t l1Iterations = 0;  // outer iterations of stage 2
        bool l1Converged = false;       // the residual norm fell below 0.001
        std::int32_t irlsIterations = 0;
        bool irlsConverged = false;     // the step change fell below the test
        double initialResidualNorm = 0.0; // |b| on the tree rotations
        double finalResidualNorm = 0.0;   // |b| on the result
    };

    explicit RobustRotationEstimator(const Options& options);

    // Overwrites rotations (one per view) with the estimate. False, after a
    // logged failure, when the tree cannot be built (empty rotation list,
    // a pair outside it) or the least-squares system cannot be factorised.
    bool estimate(const RelativePoses& pairs, Rotations& rotations);

    const Summary& getSummary() const { return mSummary; }

    // Rotation angle of M through its unit quaternion (w, q): 0 when
    // |q|^2 < 1e-24, else 2 acos(w clamped to [-1, 1]), in [0, 2 pi].
    static double rotationAngle(const Eigen::Matrix3d& M);
    // That angle times the unit axis q / |q|.
    static Eigen::Vector3d rotationMatrixToVector(const Eigen::Matrix3d& M);
    // Rotation vector of R_j^T R_ij R_i (zero for consistent rotations).
    static Eigen::Vector3d residualRotationVector(const Eigen::Matrix3d& Rij, const Eigen::Matrix3d& Ri,
                                                  const Eigen::Matrix3d& Rj);
    // R Exp(v); the axis (1, 0, 0) when |v| is at most the machine epsilon.
    static Eigen::Matrix3d rightMultiplyByRotationVector(const Eigen::Vector3d& v, const Eigen::Matrix3d& R);

private:
    bool initializeFromSpanningTree();
    void buildIncidenceMatrix();
    void computeResiduals();
    void applyStep();
    void runL1Regression();
    bool runReweightedLeastSquares();

    Options mOptions;
    const RelativePoses* mPairs = nullptr;
    Rotations* mRotations = nullptr;
    SparseMatrix mA;
    // Parameter block of each view: -1 for view 0 (held), v - 1 otherwise.
    std::vector<std::int32_t> mParameter;
    Eigen::VectorXd mX;
    Eigen::VectorXd mB;
    Summary mSummary;
};

} // namespace DozuViD
