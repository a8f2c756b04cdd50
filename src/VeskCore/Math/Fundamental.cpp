#include "VeskCore/Math/Fundamental.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/PointPairs.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/internal/SampsonProblem.h"
#include "VeskCore/Math/internal/SmallLevenbergMarquardt.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

using Points = Eigen::Matrix<double, 3, Eigen::Dynamic>;

// Centres rows 0-1 of P; returns the mean distance from the centroid.
double centre(Points& P, double& mx, double& my)
{
    const double n = static_cast<double>(P.cols());
    mx = P.row(0).sum() / n;
    my = P.row(1).sum() / n;
    P.row(0).array() -= mx;
    P.row(1).array() -= my;
    return P.topRows(2).colwise().norm().sum() / n;
}

Eigen::Matrix3d matrixOf(const double* x)
{
    Eigen::Matrix3d F;
    F << x[0], x[1], x[2], x[3], x[4], x[5], x[6] * x[0] + x[7] * x[3], x[6] * x[1] + x[7] * x[4],
        x[6] * x[2] + x[7] * x[5];
    return F / F.norm();
}

double sampson(const Eigen::Matrix3d& F, const Eigen::Vector3d& p, const Eigen::Vector3d& q)
{
    const Eigen::Vector3d Fp = F * p;
    const Eigen::Vector3d Ftq = F.transpose() * q;
    const double r = q.dot(Fp);
    return r * r / (Fp(0) * Fp(0) + Fp(1) * Fp(1) + Ftq(0) * Ftq(0) + Ftq(1) * Ftq(1));
}

// The right singular vector of the smallest singular value of A (N x 9),
// as Eigen's two-sided Jacobi SVD of A gives it. With at least as many rows
// as columns that SVD decomposes the R of A's column-pivoting Householder
// QR (V is the permutation times R's V): done here on fixed-size matrices.
// A sample of eight rows goes to the SVD itself.
Eigen::Matrix<double, 9, 1> nullVector(const Eigen::Matrix<double, Eigen::Dynamic, 9>& A)
{
    if (A.rows() < 9) {
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(A), Eigen::ComputeFullV);
        return svd.matrixV().col(8);
    }
    using Square = Eigen::Matrix<double, 9, 9>;
    const Eigen::ColPivHouseholderQR<Eigen::Matrix<double, Eigen::Dynamic, 9>> qr(A);
    const Square R = qr.matrixQR().topRows<9>().triangularView<Eigen::Upper>();
    const Eigen::JacobiSVD<Square> svd(R, Eigen::ComputeFullV);
    return qr.colsPermutation() * svd.matrixV().col(8);
}

// Parameters of a matrix as steps 3 to 6 of the refinement take them: the
// nearest rank-2 matrix, scaled to a unit upper-left 2 x 2 block, its first
// two rows and the combination of them that gives the third.
Eigen::Matrix<double, 8, 1> parametersOf(const Eigen::Matrix3d& F)
{
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(F, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Vector3d sigma = svd.singularValues();
    sigma(2) = 0.0;
    Eigen::Matrix3d G = svd.matrixU() * sigma.asDiagonal() * svd.matrixV().transpose();
    G /= std::sqrt(G(0, 0) * G(0, 0) + G(0, 1) * G(0, 1) + G(1, 0) * G(1, 0) + G(1, 1) * G(1, 1));
    Eigen::Matrix<double, 3, 2> B;
    B.col(0) = G.row(0).transpose();
    B.col(1) = G.row(1).transpose();
    const Eigen::Vector2d ab = B.colPivHouseholderQr().solve(Eigen::Vector3d(G.row(2).transpose()));
    Eigen::Matrix<double, 8, 1> x;
    x << G(0, 0), G(0, 1), G(0, 2), G(1, 0), G(1, 1), G(1, 2), ab(0), ab(1);
    return x;
}

} // namespace

Fundamental::Fundamental() : F(Eigen::MatrixXd::Identity(3, 3)) {}

void Fundamental::compute(const Eigen::MatrixXd& data, Eigen::MatrixXd& Fout, Eigen::MatrixXd& T1,
                          Eigen::MatrixXd& T2)
{
    VESK_ASSERT(Math::validPairRows(data) && data.cols() >= 8, "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() < 8)
        return;
    const Eigen::Index n = data.cols();
    Points P, Q;
    Math::splitPairs(data, P, Q);
    double m1x, m1y, m2x, m2y;
    const double d1 = centre(P, m1x, m1y);
    const double d2 = centre(Q, m2x, m2y);
    // Coinciding points give no estimate.
    if (!(d1 > 0.0) || !(d2 > 0.0) || !std::isfinite(d1) || !std::isfinite(d2))
        return;
    const double s1 = std::sqrt(2.0) / d1;
    const double s2 = std::sqrt(2.0) / d2;
    P.topRows(2) *= s1;
    Q.topRows(2) *= s2;

    Eigen::Matrix3d t1, t2;
    t1 << s1, 0, -s1 * m1x, 0, s1, -s1 * m1y, 0, 0, 1;
    t2 << s2, 0, -s2 * m2x, 0, s2, -s2 * m2y, 0, 0, 1;

    Eigen::Matrix<double, Eigen::Dynamic, 9> A(n, 9);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x1 = P(0, i), y1 = P(1, i), x2 = Q(0, i), y2 = Q(1, i);
        A.row(i) << x2 * x1, x2 * y1, x2, y2 * x1, y2 * y1, y2, x1, y1, 1.0;
    }
    const Eigen::Matrix<double, 9, 1> f = nullVector(A);
    Eigen::Matrix3d Fn;
    Fn << f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8);

    Eigen::JacobiSVD<Eigen::Matrix3d> rank2(Fn, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Vector3d sigma = rank2.singularValues();
    sigma(2) = 0.0;
    Fn = rank2.matrixU() * sigma.asDiagonal() * rank2.matrixV().transpose();

    Eigen::Matrix3d result = t2.transpose() * Fn * t1;
    result /= result.norm();
    if (!result.allFinite())
        return;
    Fout = result;
    T1 = t1;
    T2 = t2;
}

Eigen::MatrixXd Fundamental::computeMatrix(const Eigen::MatrixXd& data)
{
    Fundamental local;
    local.compute(data);
    return local.F;
}

void Fundamental::compute(const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd T1, T2;
    compute(data, F, T1, T2);
}

void Fundamental::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() < 8)
        return;
    Eigen::MatrixXd T1, T2;
    compute(data, F, T1, T2);
    if (T1.rows() != 3 || T2.rows() != 3)
        return; // no estimate: F as it was
    const Eigen::Matrix3d t1 = T1, t2 = T2;
    // The estimate in the normalised frame: T2^-T F T1^-1.
    const Eigen::Matrix3d normalised = t2.transpose().inverse() * Eigen::Matrix3d(F) * t1.inverse();
    Math::SampsonProblem problem;
    Points P, Q;
    Math::splitPairs(data, P, Q);
    problem.p = (t1 * P).transpose();
    problem.q = (t2 * Q).transpose();
    problem.sa = t2(0, 0);
    problem.sb = t1(0, 0);
    // The eight-point start is close: a light first damping, as the
    // generic minimiser's wide first trust region.
    Math::SmallLmOptions options;
    options.initialDamping = 1e-8;
    const Math::SampsonProblem::State x = Math::minimizeSmall<8>(problem, parametersOf(normalised), options);
    Eigen::Matrix3d result = t2.transpose() * Math::SampsonProblem::matrix(x) * t1;
    result /= result.norm();
    if (result.allFinite())
        F = result;
}

int Fundamental::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    const RefineCost* cost = static_cast<const RefineCost*>(userData);
    const Eigen::Matrix3d Fx = matrixOf(x);
    Eigen::MatrixXd P, Q;
    Math::splitPairs(cost->data, P, Q);
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(sampson(Fx, P.col(i), Q.col(i)));
    return 0;
}

bool Fundamental::isDegenerate(const Eigen::MatrixXd& data) const
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() == 0)
        return true;
    Points P, Q;
    Math::splitPairs(data, P, Q);
    double mx, my;
    const double r1 = centre(P, mx, my);
    const double r2 = centre(Q, mx, my);
    return r1 <= 1e-7 || r2 <= 1e-7;
}

void Fundamental::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    const Eigen::Index n = data.cols();
    if (errors.size() != n)
        errors.resize(n);
    if (!Math::validPairRows(data)) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data, P, Q);
    const Eigen::Matrix3d Fm = F;
    for (Eigen::Index i = 0; i < n; ++i)
        errors(i) = sampson(Fm, P.col(i), Q.col(i));
}

void Fundamental::transformPoints(const Eigen::MatrixXd& T, Eigen::MatrixXd& points)
{
    VESK_ASSERT(points.rows() == 3, "Invalid input.");
    if (points.rows() != 3 || T.rows() != 3 || T.cols() != 3)
        return;
    points = T * points;
}

} // namespace VeskCore
