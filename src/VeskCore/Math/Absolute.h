#pragma once
// Closed-form absolute orientation: the similarity (or, without scale, the
// rigid motion) that best carries one 3-D point set onto a corresponding one.
//
// Correspondences are a 6xN matrix: rows 0-2 the reference point a_i, rows
// 3-5 the point b_i to be mapped. After compute, getMatrix() applied to
// (b_i, 1) approximates (a_i, 1); getScale() is the size of the second set
// relative to the first, so the matrix holds the uniform scale 1/s.
#include <Eigen/Core>

namespace VeskCore {

class Absolute {
public:
    Absolute();
    explicit Absolute(bool estimateScale);
    Absolute(bool estimateScale, const Eigen::MatrixXd& correspondences);

    // Replaces the transform and the scale. Fewer than getMinNumberOfPoints
    // correspondences, a set whose points all coincide or a result that is
    // not finite is reported and keeps the previous transform and scale;
    // the result tells whether a new transform was stored.
    bool compute(const Eigen::MatrixXd& correspondences);
    bool estimate(const Eigen::MatrixXd& correspondences) { return compute(correspondences); }

    const Eigen::MatrixXd& getMatrix() const { return mMatrix; }
    const Eigen::MatrixXd& getTransform() const { return mMatrix; }
    const Eigen::MatrixXd& transform() const { return mMatrix; }
    double getScale() const { return mScale; }

    // Copies a 4x4 matrix; any other size is reported and ignored.
    void setMatrix(const Eigen::MatrixXd& matrix);
    void setEstimateScale(bool estimateScale) { mEstimateScale = estimateScale; }

    // Applies the transform to every column of a 3xN matrix in place.
    void transform(Eigen::MatrixXd& points) const;
    void transformPoints(Eigen::MatrixXd& points) const { transform(points); }
    // Squared distance between each reference point and its mapped partner.
    void computeResiduals(const Eigen::MatrixXd& correspondences, Eigen::VectorXd& residuals) const;

    int getMinNumberOfPoints() const { return 3; }
    int getSampleSize() const { return 3; }
    bool isDegenerate(const Eigen::MatrixXd&) const { return false; }

private:
    Eigen::MatrixXd mMatrix;
    double mScale;
    bool mEstimateScale;
};

} // namespace VeskCore
