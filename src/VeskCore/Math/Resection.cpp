/*
 * Estimates a 3x4 projection matrix from point pairs and refines it under a simpler camera model.
 * compute solves a homogeneous linear system for all twelve entries; refine then decomposes the
 * stored matrix into ten parameters and minimises the reprojection distances, so it needs a usable
 * result from compute first. The matrix mP is the shared state: the residual callback overwrites
 * it at each evaluation during refinement.
 */
#include "VeskCore/Math/Resection.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/PCA.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

struct RefineContext {
    Eigen::MatrixXd* P;
    Eigen::MatrixXd data;
};

// Parameter order: quaternion w, x, y, z, then translation, focal length and principal point. The
// quaternion is normalised here so that the minimiser may change its four entries freely; skew is
// fixed at zero.
Eigen::MatrixXd cameraOf(const double* x)
{
    Eigen::Quaterniond q(x[0], x[1], x[2], x[3]);
    q.normalize();
    Eigen::Matrix3d K = Eigen::Matrix3d::Identity();
    K(0, 0) = K(1, 1) = x[7];
    K(0, 2) = x[8];
    K(1, 2) = x[9];
    Eigen::MatrixXd Rt(3, 4);
    Rt << q.toRotationMatrix(), Eigen::Vector3d(x[4], x[5], x[6]);
    return K * Rt;
}

} // namespace

Resection::Resection() : mP(Eigen::MatrixXd::Zero(3, 4)) {}

void Resection::compute(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(data.rows() == 5 && data.cols() >= 6, "Invalid input.");
    if (data.rows() != 5 || data.cols() == 0)
        return;
    const Eigen::Index n = data.cols();
    Eigen::MatrixXd u, T2, V, T3;
    CvUtils::normalize2DPoints(data.bottomRows(2), u, T2);
    CvUtils::normalize3DPoints(data.topRows(3), V, T3);
    if (u.cols() != n || V.cols() != n)
        return;

    // Two rows per point, from y (p2 . X) = p1 . X and x (p2 . X) = p0 . X, with the rows p0, p1,
    // p2 of P stacked in the unknown vector. Six points give 12 equations for 11 degrees of
    // freedom.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(2 * n, 12);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::RowVector4d X(V(0, i), V(1, i), V(2, i), 1.0);
        const double x = u(0, i), y = u(1, i);
        A.block<1, 4>(2 * i, 4) = -X;
        A.block<1, 4>(2 * i, 8) = y * X;
        A.block<1, 4>(2 * i + 1, 0) = X;
        A.block<1, 4>(2 * i + 1, 8) = -x * X;
    }
    if (!A.allFinite())
        return; // coinciding points
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    // Singular values are sorted in decreasing order, so the last column of V is the unit vector
    // with the smallest |A p|.
    const Eigen::VectorXd p = svd.matrixV().col(11);
    Eigen::MatrixXd Pn(3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            Pn(r, c) = p(4 * r + c);
    // Undoes both normalisations, then fixes the free scale. A zero third row gives non-finite
    // entries, and the previous mP is kept.
    Eigen::MatrixXd P = T2.partialPivLu().inverse() * Pn * T3;
    P /= P.block<1, 3>(2, 0).norm();
    if (P.allFinite())
        mP = P;
}

bool Resection::isDegenerate(const Eigen::MatrixXd& sample) const
{
    if (sample.rows() < 3 || sample.cols() < 3)
        return true;
    const PCA pca(sample.topRows(3));
    const Eigen::VectorXd& l = pca.getEigenvalues();
    if (l.size() < 3)
        return true;
    // Guards the division below. The ratio test then catches flat samples: eigenvalues 50, 20 and
    // 0.04 give 1250, above the limit of 1000.
    if (std::abs(l(2)) < 2.220446049250313e-16)
        return true;
    return l(0) / l(2) > 1000.0;
}

void Resection::computeErrors(const Eigen::MatrixXd& model, const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    VESK_ASSERT(data.rows() == 5, "Invalid input.");
    const Eigen::Index n = data.cols();
    if (errors.size() != n)
        errors.resize(n);
    if (data.rows() < 4 || model.rows() != 3 || model.cols() != 4) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const Eigen::Index obs = data.rows() - 2;
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d y = model.leftCols<3>() * data.block<3, 1>(0, i) + model.col(3);
        const double dx = y(0) / y(2) - data(obs, i);
        const double dy = y(1) / y(2) - data(obs + 1, i);
        errors(i) = dx * dx + dy * dy;
    }
}

void Resection::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(data.rows() == 5, "Invalid input.");
    // Each column yields one residual, so ten columns are the fewest that match the ten
    // parameters.
    if (data.rows() != 5 || data.cols() < getMinRefineSize())
        return;
    Eigen::MatrixXd K, R;
    Eigen::VectorXd t;
    CvUtils::decomposeProjectionMatrix(mP, K, R, t);
    if (K.rows() != 3 || !K.allFinite() || !R.allFinite() || !t.allFinite())
        return;
    const Eigen::Quaterniond q{Eigen::Matrix3d(R)};
    // One focal length replaces the two on K's diagonal by their mean, and any skew from the
    // linear solution is dropped.
    double x[10] = {q.w(), q.x(), q.y(), q.z(), t(0), t(1), t(2), 0.5 * (K(0, 0) + K(1, 1)), K(0, 2), K(1, 2)};

    RefineContext context{&mP, data};
    LevenbergMarquardt lm;
    lm.minimize(&Resection::refineResiduals, &context, static_cast<int>(data.cols()), 10, x,
                LevenbergMarquardt::defaultTolerance());
    // Needed because mP holds the camera of the last evaluation, which may be a rejected trial and
    // not the final x.
    mP = cameraOf(x);
}

int Resection::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    // The root is taken below because the minimiser squares the residuals: a squared distance of 9
    // becomes 3, and the sum of squares is again the sum of squared distances.
    RefineContext* context = static_cast<RefineContext*>(userData);
    *context->P = cameraOf(x);
    Eigen::VectorXd errors;
    computeErrors(*context->P, context->data, errors);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}

} // namespace VeskCore
