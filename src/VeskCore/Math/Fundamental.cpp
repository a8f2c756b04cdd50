#include "VeskCore/Math/Fundamental.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/PointPairs.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/internal/KroneckerMoments.h"
#include "VeskCore/Math/internal/SampsonProblem.h"
#include "VeskCore/Math/internal/SmallLevenbergMarquardt.h"

#include <cmath>
#include <limits>

namespace VeskCore {

namespace {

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

// The normalised eight-point estimate: the similarities t1 and t2 that
// centre each photograph's points at a mean distance of sqrt(2), and the
// nearest rank-2 matrix M to the least-squares solution in that frame
// (F = t2^T M t1 up to scale).
struct EightPoint {
    Eigen::Matrix3d M, t1, t2;
};

// Centre and mean distance from it of rows r and r + 1 of data.
double spread(const Eigen::MatrixXd& data, Eigen::Index r, double& mx, double& my)
{
    const double n = static_cast<double>(data.cols());
    mx = data.row(r).sum() / n;
    my = data.row(r + 1).sum() / n;
    return ((data.row(r).array() - mx).square() + (data.row(r + 1).array() - my).square()).sqrt().sum() / n;
}

// False when the points of either photograph coincide or the system gives
// no finite estimate.
bool eightPoint(const Eigen::MatrixXd& data, EightPoint& out)
{
    const Eigen::Index n = data.cols();
    const Eigen::Index second = data.rows() == 4 ? 2 : 3;
    double m1x, m1y, m2x, m2y;
    const double d1 = spread(data, 0, m1x, m1y);
    const double d2 = spread(data, second, m2x, m2y);
    if (!(d1 > 0.0) || !(d2 > 0.0) || !std::isfinite(d1) || !std::isfinite(d2))
        return false;
    const double s1 = std::sqrt(2.0) / d1;
    const double s2 = std::sqrt(2.0) / d2;
    out.t1 << s1, 0, -s1 * m1x, 0, s1, -s1 * m1y, 0, 0, 1;
    out.t2 << s2, 0, -s2 * m2x, 0, s2, -s2 * m2y, 0, 0, 1;

    // The rows (x2 x1, x2 y1, x2, y2 x1, y2 y1, y2, x1, y1, 1) of the
    // normalised coordinates are q (x) p: A^T A sums (q q^T) (x) (p p^T).
    const Eigen::ArrayXd x1 = s1 * (data.row(0).transpose().array() - m1x);
    const Eigen::ArrayXd y1 = s1 * (data.row(1).transpose().array() - m1y);
    const Eigen::ArrayXd x2 = s2 * (data.row(second).transpose().array() - m2x);
    const Eigen::ArrayXd y2 = s2 * (data.row(second + 1).transpose().array() - m2y);
    const Eigen::ArrayXd ones = Eigen::ArrayXd::Ones(n);

    // The null vector: of A itself for a sample of eight rows (the SVD is
    // exact there on near-degenerate samples), otherwise the eigenvector of
    // the smallest eigenvalue of A^T A, whose conditioning the
    // normalisation keeps low.
    Eigen::Matrix<double, 9, 1> f;
    if (n < 9) {
        Eigen::Matrix<double, Eigen::Dynamic, 9> A(n, 9);
        A << x2 * x1, x2 * y1, x2, y2 * x1, y2 * y1, y2, x1, y1, ones;
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(A), Eigen::ComputeFullV);
        f = svd.matrixV().col(8);
    } else {
        Math::KroneckerMomentRows m(n, 12);
        Math::setOuterEntries(m, 0, x2, y2, ones);
        Math::setOuterEntries(m, 6, x1, y1, ones);
        f = Dense::smallestEigenvector(Math::kroneckerMoments(m));
    }
    Eigen::Matrix3d Fn;
    Fn << f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8);
    if (!Fn.allFinite())
        return false;
    // The nearest rank-2 matrix drops the smallest singular value: it is
    // Fn (I - v v^T), v the right singular vector of that value, the
    // eigenvector of the smallest eigenvalue of Fn^T Fn (closed form).
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> gram;
    gram.computeDirect(Fn.transpose() * Fn);
    const Eigen::Vector3d v = gram.eigenvectors().col(0);
    out.M = Fn - (Fn * v) * v.transpose();
    return out.M.allFinite();
}

// Parameters of a rank-2 matrix as steps 3 to 6 of the refinement take
// them: the matrix scaled to a unit upper-left 2 x 2 block, its first
// two rows and the combination of them that gives the third.
Eigen::Matrix<double, 8, 1> parametersOf(const Eigen::Matrix3d& F)
{
    Eigen::Matrix3d G = F;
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
    EightPoint e;
    if (!eightPoint(data, e))
        return; // coinciding points: no estimate
    Eigen::Matrix3d result = e.t2.transpose() * e.M * e.t1;
    result /= result.norm();
    if (!result.allFinite())
        return;
    Fout = result;
    T1 = e.t1;
    T2 = e.t2;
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
    EightPoint e;
    if (!eightPoint(data, e))
        return; // no estimate: F as it was
    Eigen::Matrix3d linear = e.t2.transpose() * e.M * e.t1;
    linear /= linear.norm();
    if (!linear.allFinite())
        return;
    F = linear;
    // The points in the normalised frame: t1 p and t2 q.
    const Eigen::Index n = data.cols();
    const Eigen::Index second = data.rows() == 4 ? 2 : 3;
    Math::SampsonProblem problem;
    problem.p.resize(n, 3);
    problem.q.resize(n, 3);
    const auto normalise = [&](const Eigen::Matrix3d& t, Eigen::Index row, Eigen::Matrix<double, Eigen::Dynamic, 3>& out) {
        if (data.rows() == 4)
            out.col(2).setOnes();
        else
            out.col(2) = data.row(row + 2).transpose();
        out.col(0) = t(0, 0) * data.row(row).transpose() + t(0, 2) * out.col(2);
        out.col(1) = t(1, 1) * data.row(row + 1).transpose() + t(1, 2) * out.col(2);
    };
    normalise(e.t1, 0, problem.p);
    normalise(e.t2, second, problem.q);
    problem.sa = e.t2(0, 0);
    problem.sb = e.t1(0, 0);
    // The eight-point start is close: a light first damping, as the
    // generic minimiser's wide first trust region.
    Math::SmallLmOptions options;
    options.initialDamping = 1e-8;
    const Math::SampsonProblem::State x = Math::minimizeSmall<8>(problem, parametersOf(e.M), options);
    Eigen::Matrix3d result = e.t2.transpose() * Math::SampsonProblem::matrix(x) * e.t1;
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
    double mx, my;
    const double r1 = spread(data, 0, mx, my);
    const double r2 = spread(data, data.rows() == 4 ? 2 : 3, mx, my);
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
