#include "VeskCore/Math/Fundamental.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/PointPairs.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/internal/SmallLevenbergMarquardt.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

// Centres rows 0-1 of P; returns the mean distance from the centroid.
double centre(Eigen::MatrixXd& P, double& mx, double& my)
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

// The refinement's cost: the squared Sampson distances in input coordinates
// of F = T2^T M(x) T1, where M(x) is the matrix of the eight parameters
// (rows 0 and 1, and row 2 = x6 row 0 + x7 row 1) in the normalised frame of
// the eight-point estimate, with the signed distance as the residual and its
// exact Jacobian. In that frame the parameters are of one size and the
// steps converge in few iterations; the set of rank-2 matrices is the same.
// With p' = T1 p and q' = T2 q: q^T F p = q'^T M p', and the first two
// entries of F p and F^T q are sa (M p') and sb (M^T q'), sa and sb the
// scales of T2 and T1.
struct SampsonProblem {
    using Vector = Eigen::Matrix<double, 8, 1>;
    using Matrix = Eigen::Matrix<double, 8, 8>;
    using State = Vector;
    Eigen::Matrix<double, 3, Eigen::Dynamic> p, q;
    double sa = 1.0, sb = 1.0;

    static Eigen::Matrix3d matrix(const State& x)
    {
        Eigen::Matrix3d M;
        M << x[0], x[1], x[2], x[3], x[4], x[5], x[6] * x[0] + x[7] * x[3], x[6] * x[1] + x[7] * x[4],
            x[6] * x[2] + x[7] * x[5];
        return M;
    }
    double linearize(const State& x, Matrix& A, Vector& g) const
    {
        const Eigen::Matrix3d M = matrix(x);
        // The lower triangle of J^T J, by columns, and J^T r.
        double lower[36] = {};
        double grad[8] = {};
        const double sa2 = sa * sa, sb2 = sb * sb;
        double sum = 0.0;
        for (Eigen::Index i = 0; i < p.cols(); ++i) {
            const Eigen::Vector3d pi = p.col(i), qi = q.col(i);
            const Eigen::Vector3d a = M * pi;
            const Eigen::Vector3d b = M.transpose() * qi;
            const double e = qi.dot(a);
            const double D = sa2 * (a[0] * a[0] + a[1] * a[1]) + sb2 * (b[0] * b[0] + b[1] * b[1]);
            const double s = 1.0 / std::sqrt(D);
            const double r = e * s;
            sum += r * r;
            // dr/dM(j, k) = s q_j p_k - e s^3 (sa^2 a_j p_k [j < 2] + sb^2 b_k q_j [k < 2]).
            const double s3 = e * s * s * s;
            Eigen::Matrix3d G = s * qi * pi.transpose();
            G.row(0) -= (s3 * sa2 * a[0]) * pi.transpose();
            G.row(1) -= (s3 * sa2 * a[1]) * pi.transpose();
            G.col(0) -= (s3 * sb2 * b[0]) * qi;
            G.col(1) -= (s3 * sb2 * b[1]) * qi;
            const double J[8] = {G(0, 0) + x[6] * G(2, 0),
                                 G(0, 1) + x[6] * G(2, 1),
                                 G(0, 2) + x[6] * G(2, 2),
                                 G(1, 0) + x[7] * G(2, 0),
                                 G(1, 1) + x[7] * G(2, 1),
                                 G(1, 2) + x[7] * G(2, 2),
                                 G(2, 0) * x[0] + G(2, 1) * x[1] + G(2, 2) * x[2],
                                 G(2, 0) * x[3] + G(2, 1) * x[4] + G(2, 2) * x[5]};
            int k = 0;
            for (int c = 0; c < 8; ++c) {
                grad[c] += r * J[c];
                for (int rr = c; rr < 8; ++rr)
                    lower[k++] += J[rr] * J[c];
            }
        }
        int k = 0;
        for (int c = 0; c < 8; ++c) {
            g[c] = grad[c];
            for (int rr = c; rr < 8; ++rr, ++k)
                A(rr, c) = A(c, rr) = lower[k];
        }
        return sum;
    }
    // The cost does not change when the first six parameters are scaled
    // together: they are brought back to a unit upper-left 2 x 2 block (as
    // the start is), so that the steps do not drift along that direction.
    State plus(const State& x, const Vector& step) const
    {
        State y = x + step;
        const double n = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[3] * y[3] + y[4] * y[4]);
        if (n > 0.0 && std::isfinite(n))
            y.head<6>() /= n;
        return y;
    }
    double norm(const State& x) const { return x.norm(); }
};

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
    Eigen::MatrixXd P, Q;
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

    Eigen::MatrixXd A(n, 9);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x1 = P(0, i), y1 = P(1, i), x2 = Q(0, i), y2 = Q(1, i);
        A.row(i) << x2 * x1, x2 * y1, x2, y2 * x1, y2 * y1, y2, x1, y1, 1.0;
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    const Eigen::VectorXd f = svd.matrixV().col(8);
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
    SampsonProblem problem;
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data, P, Q);
    problem.p = t1 * P;
    problem.q = t2 * Q;
    problem.sa = t2(0, 0);
    problem.sb = t1(0, 0);
    const SampsonProblem::State x = Math::minimizeSmall<8>(problem, parametersOf(normalised));
    Eigen::Matrix3d result = t2.transpose() * SampsonProblem::matrix(x) * t1;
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
    Eigen::MatrixXd P, Q;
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
