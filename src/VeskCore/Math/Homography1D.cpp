/*
 * Estimates a projective map between two lines and measures how well correspondences fit it. The
 * estimates write y (c x + d) = a x + b once per correspondence and find (a, b, c, d), by SVD, by
 * an exact kernel or by determinants. They all hand their result to setNormalized, the one place
 * that replaces the stored map and its inverse, so the two change together or not at all. The
 * error computation then uses both directions.
 */
#include "VeskCore/Math/Homography1D.h"

#include <cmath>

#include "VeskCore/Math/DenseDecompositions.h"

#include "VeskCore/Assert.h"

namespace VeskCore {

namespace {

bool shapeValid(const Eigen::MatrixXd& X)
{
    return (X.rows() == 2 || X.rows() == 4) && X.cols() >= 3;
}

double det3(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1, double c2)
{
    return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
}

} // namespace

Homography1D::Homography1D() : mH(Eigen::MatrixXd::Identity(2, 2)), mInverse(Eigen::MatrixXd::Identity(2, 2)) {}

Homography1D::Homography1D(const Eigen::MatrixXd& correspondences) : Homography1D()
{
    compute(correspondences);
}

bool Homography1D::setNormalized(const Eigen::Matrix2d& H, const Eigen::Matrix2d& inverse)
{
    // H is stored with H(1,1) = 1, so a map with a zero there, such as y = 1 / x, has no stored
    // form and is refused.
    if (!H.allFinite() || !inverse.allFinite() || H(1, 1) == 0.0)
        return false;
    Eigen::Matrix2d h = H / H(1, 1);
    h(1, 1) = 1.0;
    Eigen::Matrix2d inv = inverse;
    // The inverse may rightly have a zero here: y = 1 / (x + 1) has the inverse [1 -1; -1 0]. It
    // then stays unscaled, which mapInverse allows because a common factor cancels in its
    // quotient.
    if (inv(1, 1) != 0.0) {
        inv /= inv(1, 1);
        inv(1, 1) = 1.0;
    }
    if (!h.allFinite() || !inv.allFinite() || inv.isZero(0.0))
        return false;
    mH = h;
    mInverse = inv;
    return true;
}

void Homography1D::splitCorrespondences(const Eigen::MatrixXd& X, Eigen::MatrixXd& P, Eigen::MatrixXd& Q)
{
    const Eigen::Index n = X.cols();
    P.setOnes(2, n);
    Q.setOnes(2, n);
    if (X.rows() == 2) {
        P.row(0) = X.row(0);
        Q.row(0) = X.row(1);
    } else if (X.rows() == 4) {
        // A column (6; 2; 9; 3) gives the points (3, 1) and (3, 1); a zero weight gives a
        // non-finite coordinate.
        P.row(0) = X.row(0).cwiseQuotient(X.row(1));
        Q.row(0) = X.row(2).cwiseQuotient(X.row(3));
    }
}

void Homography1D::compute(const Eigen::MatrixXd& X, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2)
{
    VESK_CHECK(shapeValid(X), , "Invalid input.");
    Eigen::MatrixXd P, Q;
    splitCorrespondences(X, P, Q);
    const double n = static_cast<double>(X.cols());
    const double mx = P.row(0).sum() / n;
    const double my = Q.row(0).sum() / n;
    P.row(0).array() -= mx;
    Q.row(0).array() -= my;
    // The mean absolute distance from the centre becomes sqrt(2), which keeps the columns of A at
    // similar magnitudes.
    const double sx = std::sqrt(2.0) / (P.row(0).cwiseAbs().sum() / n);
    const double sy = std::sqrt(2.0) / (Q.row(0).cwiseAbs().sum() / n);
    P.row(0) *= sx;
    Q.row(0) *= sy;
    T1.resize(2, 2);
    T2.resize(2, 2);
    T1 << sx, -sx * mx, 0.0, 1.0;
    T2 << sy, -sy * my, 0.0, 1.0;

    Eigen::MatrixXd A(X.cols(), 4);
    for (Eigen::Index i = 0; i < X.cols(); ++i) {
        const double x = P(0, i), y = Q(0, i);
        A.row(i) << -x, -1.0, x * y, y;
    }
    // Three correspondences give a 3 x 4 system, whose thin V would lack the fourth column read
    // below; the full V has it.
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    const Eigen::Vector4d h = svd.matrixV().col(3);
    Eigen::Matrix2d Hn;
    Hn << h(0), h(1), h(2), h(3);
    const Eigen::Matrix2d t1 = T1, t2 = T2;
    // Hn maps normalised x to normalised y, so T1 is applied first and T2 undone last.
    Eigen::Matrix2d H = t2.inverse() * Hn * t1;
    if (!H.allFinite() || H(1, 1) == 0.0)
        return;
    H /= H(1, 1);
    H(1, 1) = 1.0;
    setNormalized(H, H.partialPivLu().inverse());
}

void Homography1D::compute(const Eigen::MatrixXd& X)
{
    Eigen::MatrixXd T1, T2;
    compute(X, T1, T2);
}

void Homography1D::computeUnnormalized(const Eigen::MatrixXd& X)
{
    VESK_CHECK(shapeValid(X), , "Invalid input.");
    Eigen::MatrixXd P, Q;
    splitCorrespondences(X, P, Q);
    Eigen::MatrixXd A(X.cols(), 4);
    for (Eigen::Index i = 0; i < X.cols(); ++i) {
        const double x = P(0, i), y = Q(0, i);
        A.row(i) << -x, -1.0, x * y, y;
    }
    Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
    // Rank 4 would leave only the zero solution; three correspondences always pass, as A then has
    // three rows.
    VESK_CHECK(lu.rank() < 4, , "Homography1D: no map fits the correspondences exactly.");
    const Eigen::MatrixXd k = lu.kernel();
    Eigen::Matrix2d H;
    H << k(0, 0), k(1, 0), k(2, 0), k(3, 0);
    setNormalized(H, H.partialPivLu().inverse());
}

void Homography1D::computeFromThreePoints(const Eigen::MatrixXd& X)
{
    VESK_CHECK(X.rows() == 2 && X.cols() == 3, , "Invalid input.");
    const double x0 = X(0, 0), x1 = X(0, 1), x2 = X(0, 2);
    const double y0 = X(1, 0), y1 = X(1, 1), y2 = X(1, 2);
    // These are the 3 x 3 minors of the system, so no division is needed. For y = 2x + 1 through
    // (0, 1), (1, 3), (2, 5) they are a = -8, b = -4, c = 0, d = -4, which setNormalized scales to
    // [2 1; 0 1].
    const double a = det3(x0 * y0, y0, 1.0, x1 * y1, y1, 1.0, x2 * y2, y2, 1.0);
    const double b = det3(x0 * y0, x0, y0, x1 * y1, x1, y1, x2 * y2, x2, y2);
    const double c = det3(x0, y0, 1.0, x1, y1, 1.0, x2, y2, 1.0);
    const double d = det3(x0 * y0, x0, 1.0, x1 * y1, x1, 1.0, x2 * y2, x2, 1.0);
    Eigen::Matrix2d H, inv;
    H << a, b, c, d;
    // The adjugate equals the inverse up to the determinant, a factor that does not matter here.
    inv << d, -b, -c, a;
    setNormalized(H, inv);
}

bool Homography1D::isDegenerate(const Eigen::MatrixXd& sample) const
{
    VESK_ASSERT(shapeValid(sample), "Invalid input.");
    return false;
}

void Homography1D::computeErrors(const Eigen::MatrixXd& X, Eigen::VectorXd& errors) const
{
    if (X.rows() != 2 && X.rows() != 4) {
        VESK_ASSERT(false, "Invalid input.");
        errors.resize(0);
        return;
    }
    Eigen::MatrixXd P, Q;
    splitCorrespondences(X, P, Q);
    errors.resize(X.cols());
    for (Eigen::Index i = 0; i < X.cols(); ++i) {
        const double x = P(0, i), y = Q(0, i);
        const double ey = y - map(x);
        const double ex = x - mapInverse(y);
        // For y = 2x and the pair (1, 4), ey = 2 and ex = -1, so the error is 5.
        errors(i) = ex * ex + ey * ey;
    }
}

double Homography1D::map(double x) const
{
    return (mH(0, 0) * x + mH(0, 1)) / (mH(1, 0) * x + mH(1, 1));
}

double Homography1D::mapInverse(double y) const
{
    return (mInverse(0, 0) * y + mInverse(0, 1)) / (mInverse(1, 0) * y + mInverse(1, 1));
}

} // namespace VeskCore
