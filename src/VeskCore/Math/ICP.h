#pragma once
// Iterative closest point: the similarity (or rigid motion) that brings a
// moving 3-D point set onto a fixed reference set, by alternating nearest-
// neighbour correspondences, outlier rejection and absolute orientation
// until the mean squared residual changes by at most the relative tolerance
// of its previous value (or the iteration limit).
#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {

template <typename T, int D>
class NFKdTree;

class ICP {
public:
    ICP();
    explicit ICP(bool estimateScale);
    // Also runs compute(reference, moving).
    ICP(bool estimateScale, const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving);

    // Registers moving (3 x M) onto reference (3 x N). A failed run (wrong
    // rows, an empty reference, fewer than 3 correspondences kept) ends with
    // the identity, scale 1, error the largest double and no correspondences.
    void compute(const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving);

    // Nearest reference point of every moving point after the current
    // transform: squared distance and reference column (NaN and -1 when the
    // reference is empty).
    void findCorrespondences(const NFKdTree<double, 3>& tree, const Eigen::MatrixXd& moving,
                             std::vector<double>& squaredDistances, std::vector<std::int32_t>& indices) const;
    void findCorrespondences(const Eigen::MatrixXd& reference, const Eigen::MatrixXd& moving,
                             std::vector<double>& squaredDistances, std::vector<std::int32_t>& indices) const;

    // Indices with a squared distance below the limit (all when no limit).
    std::vector<std::uint32_t> selectByDistance(const std::vector<double>& squaredDistances) const;
    // Indices whose distance is within 3.5 median absolute deviations of the
    // median distance (X84 rule).
    std::vector<std::uint32_t> selectAutomatic(const std::vector<double>& squaredDistances) const;

    // p -> A p + b with the current transform.
    void transformPoints(Eigen::MatrixXd& points) const;
    // p -> the inverse of the given 4x4 matrix applied to p.
    static void transformPointsInverse(const Eigen::MatrixXd& transform, Eigen::MatrixXd& points);
    // 3 x n matrix of the vectors (2-entry vectors get z = 0); 0 x 0 when the
    // lengths differ.
    static Eigen::MatrixXd pointsToMatrix(const std::vector<Eigen::VectorXd>& vectors);

    const Eigen::MatrixXd& getTransform() const { return mTransform; }
    const Eigen::MatrixXd& getTransformation() const { return mTransform; }
    const Eigen::MatrixXd& transformation() const { return mTransform; }
    double getScale() const { return mScale; }
    double scale() const { return mScale; }
    double getError() const { return mError; }
    int getCorrespondenceCount() const { return mCorrespondenceCount; }
    int getMinimumCorrespondences() const { return 3; }
    // Iterations of the last run, and whether it stopped on the tolerance
    // (rather than the limit or a failure).
    int getIterationCount() const { return mIterations; }
    // The first iteration's mean squared residual and kept pairs: the
    // measure of the start, before any motion.
    double getInitialError() const { return mInitialError; }
    int getInitialCorrespondenceCount() const { return mInitialCount; }
    bool hasConverged() const { return mConverged; }

    int getMaxIterations() const { return mMaxIterations; }
    void setMaxIterations(int n) { mMaxIterations = n; }
    double getRelativeError() const { return mRelativeError; }
    void setRelativeError(double e) { mRelativeError = e; }
    void setTolerance(double e) { mRelativeError = e; }
    void setThreshold(double e) { mRelativeError = e; }
    // Stores d squared.
    void setMaxDistance(double d) { mMaxDistanceSquared = d * d; }
    double getMaxDistance() const;
    void setEstimateScale(bool on) { mEstimateScale = on; }
    void setScaling(bool on) { mEstimateScale = on; }
    void setAutomaticPointRemoval(bool on) { mAutomaticPointRemoval = on; }
    void setAutomaticOutlierRemoval(bool on) { mAutomaticPointRemoval = on; }

private:
    void fail(std::size_t* count);

    Eigen::MatrixXd mTransform;
    int mMaxIterations = 100;
    double mRelativeError = 1e-10;
    double mMaxDistanceSquared = 0.0;
    double mScale = 1.0;
    double mError = 0.0;
    int mCorrespondenceCount = 0;
    int mIterations = 0;
    double mInitialError = 0.0;
    int mInitialCount = 0;
    bool mConverged = false;
    bool mEstimateScale = true;
    bool mAutomaticPointRemoval = true;
};

using Icp = ICP;

} // namespace VeskCore
