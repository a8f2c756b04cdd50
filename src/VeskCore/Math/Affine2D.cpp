/*
 * Solves an affine map exactly from three pairs and measures how well other pairs agree with it.
 * compute unpacks a correspondence matrix into plain arrays for computeFromThreePoints, which
 * writes the matrix that both error measures read. computeErrors builds on the algebraic values of
 * computeResiduals and scales them by their gradients. The sample should pass isDegenerate first,
 * because compute itself does not test for collinear points.
 */
#include "VeskCore/Math/Affine2D.h"

#include "VeskCore/Assert.h"

#include "VeskCore/Math/DenseDecompositions.h"

#include <cmath>

namespace VeskCore {

namespace {

bool validRows(const Eigen::MatrixXd& c) { return c.rows() == 4 || c.rows() == 6; }

// Target rows: 2-3 in the 4-row form, 3-4 in the 6-row form.
int targetRow(const Eigen::MatrixXd& c) { return c.rows() == 4 ? 2 : 3; }
} // namespace

Affine2D::Affine2D() : mM(Eigen::MatrixXd::Identity(3, 3)) {}

void Affine2D::computeFromThreePoints(const double src[6], const double dst[6])
{
    // Unknowns are ordered a, b, c, d, e, f. Each pair fills two rows, the even one for u with the
    // first three unknowns and the odd one for v with the last three. Collinear source points make
    // this system singular.
    Eigen::Matrix<double, 6, 6> a = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> r;
    for (int i = 0; i < 3; ++i) {
        a.block<1, 3>(2 * i, 0) << src[2 * i], src[2 * i + 1], 1.0;
        a.block<1, 3>(2 * i + 1, 3) << src[2 * i], src[2 * i + 1], 1.0;
        r(2 * i) = dst[2 * i];
        r(2 * i + 1) = dst[2 * i + 1];
    }
    const Eigen::Matrix<double, 6, 1> p = a.colPivHouseholderQr().solve(r);
    // Sets the size as well as the zeros, since getModel hands out a reference through which the
    // matrix could have been resized.
    mM.setZero(3, 3);
    mM(0, 0) = p(0);
    mM(0, 1) = p(1);
    mM(0, 2) = p(2);
    mM(1, 0) = p(3);
    mM(1, 1) = p(4);
    mM(1, 2) = p(5);
    mM(2, 2) = 1.0;
}

void Affine2D::compute(const Eigen::MatrixXd& c)
{
    VESK_CHECK(validRows(c) && c.cols() == 3, , "Invalid input.");
    const int t = targetRow(c);
    double src[6], dst[6];
    for (int i = 0; i < 3; ++i) {
        src[2 * i] = c(0, i);
        src[2 * i + 1] = c(1, i);
        dst[2 * i] = c(t, i);
        dst[2 * i + 1] = c(t + 1, i);
    }
    computeFromThreePoints(src, dst);
}

bool Affine2D::isDegenerate(const Eigen::MatrixXd& c) const
{
    VESK_CHECK(validRows(c) && c.cols() >= 3, false, "Invalid input.");
    auto collinear = [&](int firstRow) {
        Eigen::Vector3d p[3];
        for (int i = 0; i < 3; ++i) {
            if (c.rows() == 4)
                p[i] = Eigen::Vector3d(c(firstRow, i), c(firstRow + 1, i), 1.0);
            else
                p[i] = c.block<3, 1>(firstRow, i);
        }
        // With third coordinates of 1 this norm is twice the triangle's area: (0,0), (1,0), (0,1)
        // give 1. The limit is absolute, so it depends on the units of the coordinates.
        return (p[2] - p[1]).cross(p[0] - p[1]).norm() < 1e-6;
    };
    return collinear(0) || collinear(c.rows() == 4 ? 2 : 3);
}

void Affine2D::computeResiduals(const Eigen::MatrixXd& c, Eigen::MatrixXd& residuals) const
{
    VESK_CHECK(validRows(c), , "Invalid input.");
    const Eigen::Index n = c.cols();
    const bool homogeneous = c.rows() == 6;
    const int t = targetRow(c);
    Eigen::Matrix<double, 9, 1> m;
    // Row by row, to match the coefficient order of the columns built below.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            m(3 * r + k) = mM(r, k);
    Eigen::MatrixXd c1 = Eigen::MatrixXd::Zero(9, n), c2 = Eigen::MatrixXd::Zero(9, n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = c(0, i), y = c(1, i), w = homogeneous ? c(2, i) : 1.0;
        const double u = c(t, i), v = c(t + 1, i), w2 = homogeneous ? c(5, i) : 1.0;
        // The product with m is w2 times the mapped first coordinate minus u times the mapped
        // third one. It is zero for a perfect match and needs no division.
        c1.col(i) << w2 * x, w2 * y, w2 * w, 0, 0, 0, -u * x, -u * y, -u * w;
        c2.col(i) << 0, 0, 0, w2 * x, w2 * y, w2 * w, -v * x, -v * y, -v * w;
    }
    if (residuals.rows() != n || residuals.cols() != 2)
        residuals.resize(n, 2);
    residuals.col(0) = c1.transpose() * m;
    residuals.col(1) = c2.transpose() * m;
}

void Affine2D::computeErrors(const Eigen::MatrixXd& c, Eigen::VectorXd& errors) const
{
    VESK_CHECK(validRows(c), , "Invalid input.");
    const Eigen::Index n = c.cols();
    errors.resize(n);
    Eigen::MatrixXd res;
    computeResiduals(c, res);
    const bool homogeneous = c.rows() == 6;
    const int t = targetRow(c);
    for (Eigen::Index i = 0; i < n; ++i) {
        double x = c(0, i), y = c(1, i), u = c(t, i), v = c(t + 1, i);
        if (homogeneous) {
            x /= c(2, i);
            y /= c(2, i);
            u /= c(5, i);
            v /= c(5, i);
        }
        // The last matrix row of a fitted model is 0, 0, 1, which makes s equal to 1.
        const double s = mM(2, 0) * x + mM(2, 1) * y + mM(2, 2);
        // Gradients of the two residuals with respect to (x, y, u, v). The -s entries sit in
        // different places, so with s = 1 the gradients cannot be parallel and sinT does not
        // vanish in exact arithmetic.
        const Eigen::Vector4d g1(mM(0, 0) - mM(2, 0) * u, mM(0, 1) - mM(2, 1) * u, -s, 0);
        const Eigen::Vector4d g2(mM(1, 0) - mM(2, 0) * v, mM(1, 1) - mM(2, 1) * v, 0, -s);
        const double n1 = g1.norm(), n2 = g2.norm();
        const double d1 = res(i, 0) / n1, d2 = res(i, 1) / n2;
        const double cosT = g1.dot(g2) / (n1 * n2);
        const double sinT = std::sqrt(1.0 - cosT * cosT);
        // For the identity and the pair (1, 0) to (3, 0), the residuals are -2 and 0, both norms
        // are sqrt(2) and cosT is 0, so the error is 2.
        errors(i) = (d1 * d1 + d2 * d2 - 2 * d1 * d2 * cosT) / sinT;
    }
}

} // namespace VeskCore
