/*
 * Fits the transform in closed form: centre both sets, find the scale from the point distances to
 * their centroids, then the rotation from an SVD, and last the translation. The scale is first
 * applied to the reference set, so that the rotation is fitted between sets of equal size, and is
 * divided out of the finished matrix. Members change only after the last check in compute. The
 * residuals map the second set through the stored matrix, so they follow setMatrix as well.
 */
#include "VeskCore/Math/Absolute.h"

#include <cmath>
#include <limits>

#include "VeskCore/Math/DenseDecompositions.h"

#include "VeskCore/Assert.h"

namespace VeskCore {

namespace {

// True when the centred set has no spread beyond rounding of its coordinates.
bool coincident(const Eigen::Matrix3Xd& centred, const Eigen::Vector3d& centroid)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const double unit = 8.0 * eps * (1.0 + centroid.cwiseAbs().maxCoeff());
    // The bound grows with the number of points and the size of the centroid's coordinates, as
    // rounding does. Written as a negation, it also reports a set containing NaN as coincident.
    return !(centred.squaredNorm() > static_cast<double>(centred.cols()) * unit * unit);
}

} // namespace

Absolute::Absolute() : mMatrix(Eigen::MatrixXd::Identity(4, 4)), mScale(1.0), mEstimateScale(true) {}

Absolute::Absolute(bool estimateScale)
    : mMatrix(Eigen::MatrixXd::Identity(4, 4)), mScale(1.0), mEstimateScale(estimateScale)
{
}

Absolute::Absolute(bool estimateScale, const Eigen::MatrixXd& correspondences) : Absolute(estimateScale)
{
    // The delegated constructor has already set the scale flag that compute reads, and the
    // identity and scale 1 that remain if compute refuses the input.
    compute(correspondences);
}

bool Absolute::compute(const Eigen::MatrixXd& X)
{
    VESK_CHECK(X.rows() == 6 && X.cols() >= getMinNumberOfPoints(), false, "Invalid input.");
    const Eigen::Index n = X.cols();
    const Eigen::Matrix3Xd A = X.topRows<3>();
    const Eigen::Matrix3Xd B = X.bottomRows<3>();
    Eigen::Vector3d a = A.rowwise().sum() / static_cast<double>(n);
    const Eigen::Vector3d b = B.rowwise().sum() / static_cast<double>(n);
    Eigen::Matrix3Xd Ac = A.colwise() - a;
    const Eigen::Matrix3Xd Bc = B.colwise() - b;

    VESK_CHECK(!coincident(Ac, a) && !coincident(Bc, b), false, "Absolute orientation: the points of a set coincide.");

    double s = 1.0;
    if (mEstimateScale) {
        const Eigen::RowVectorXd na = Ac.colwise().norm();
        const Eigen::RowVectorXd nb = Bc.colwise().norm();
        // Least-squares factor s in |b| = s |a| over the centred points; a second set twice as
        // large gives s = 2.
        s = na.dot(nb) / na.squaredNorm();
    }
    a *= s;
    Ac *= s;

    const Eigen::Matrix3d H = Ac * Bc.transpose();
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(H, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Matrix3d U = svd.matrixU();
    const Eigen::Matrix3d V = svd.matrixV();
    Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
    // The determinant is 1 or -1 up to rounding. A -1 flips the direction of the smallest singular
    // value, which turns the best reflection into the best proper rotation.
    D(2, 2) = (U * V.transpose()).partialPivLu().determinant();
    const Eigen::Matrix3d R = U * D * V.transpose();
    const Eigen::Vector3d t = a - R * b;

    Eigen::MatrixXd M = Eigen::MatrixXd::Identity(4, 4);
    M.topLeftCorner<3, 3>() = R;
    M.topRightCorner<3, 1>() = t;
    // Up to here the matrix maps b onto s a; dividing rotation and translation by s brings the
    // result back to the units of the first set.
    M.topRows<3>() /= s;

    // A zero s has already been divided by above, so this check must come before the members are
    // stored.
    VESK_CHECK(s > 0.0 && std::isfinite(s) && M.allFinite(), false, "Absolute orientation: no finite transform.");
    mMatrix = M;
    mScale = s;
    return true;
}

void Absolute::setMatrix(const Eigen::MatrixXd& matrix)
{
    VESK_CHECK(matrix.rows() == 4 && matrix.cols() == 4, , "Wrong Absolute Matrix");
    mMatrix = matrix;
}

void Absolute::transform(Eigen::MatrixXd& points) const
{
    const bool pointsOk = points.rows() == 3 && points.cols() >= 1;
    const bool matrixOk = mMatrix.rows() == 4 && mMatrix.cols() == 4;
    VESK_ASSERT(pointsOk, "Invalid input.");
    VESK_ASSERT(matrixOk, "Invalid matrix.");
    if (!pointsOk || !matrixOk)
        return;
    const Eigen::Matrix3d M3 = mMatrix.topLeftCorner<3, 3>();
    const Eigen::Vector3d t = mMatrix.topRightCorner<3, 1>();
    Eigen::MatrixXd moved = M3 * points;
    moved.colwise() += t;
    points = moved;
}

void Absolute::computeResiduals(const Eigen::MatrixXd& X, Eigen::VectorXd& residuals) const
{
    if (X.rows() != 6) {
        VESK_ASSERT(false, "Invalid input.");
        residuals.resize(0);
        return;
    }
    const Eigen::MatrixXd P = X.topRows<3>();
    Eigen::MatrixXd Q = X.bottomRows<3>();
    residuals.resize(X.cols());
    // transform reports a matrix without columns as invalid, so an empty set ends here with empty
    // residuals.
    if (X.cols() == 0)
        return;
    transform(Q);
    residuals = (P - Q).colwise().squaredNorm().transpose();
}

} // namespace VeskCore
