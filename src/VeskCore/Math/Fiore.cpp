#include "VeskCore/Math/Fiore.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/PoseParameters.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace VeskCore {

namespace {

constexpr const char* kSource = "src/VeskCore/Math/Fiore";

// Right singular vectors (n x n) of a matrix; the Jacobi SVD for small
// problems, the divide-and-conquer one (same vectors) for large ones.
Eigen::MatrixXd rightSingularVectors(const Eigen::MatrixXd& A)
{
    if (A.cols() <= 32)
        return Eigen::JacobiSVD<Eigen::MatrixXd>(A, Eigen::ComputeFullV).matrixV();
    return Eigen::BDCSVD<Eigen::MatrixXd>(A, Eigen::ComputeFullV).matrixV();
}

// Makes most depths non-negative (a NaN counts as negative).
void orientDepths(Eigen::VectorXd& zeta)
{
    Eigen::Index nonNegative = 0;
    for (Eigen::Index i = 0; i < zeta.size(); ++i)
        nonNegative += zeta(i) >= 0.0;
    if (nonNegative < zeta.size() - nonNegative)
        zeta = -zeta;
}

} // namespace

Fiore::Fiore(const Eigen::MatrixXd& K) : mP(Eigen::MatrixXd::Identity(3, 4)), mK(K)
{
    if (K.rows() == K.cols())
        mKinv = K.partialPivLu().inverse();
}

Fiore::Fiore(const Eigen::MatrixXd& K, const Eigen::MatrixXd& data) : mK(K)
{
    if (K.rows() == K.cols())
        mKinv = K.partialPivLu().inverse();
    compute(data);
}

bool Fiore::poseFromDepths(const Eigen::MatrixXd& c, const Eigen::MatrixXd& X)
{
    if (!c.allFinite())
        return false;
    Eigen::MatrixXd pairs(6, c.cols());
    pairs << c, X;
    Absolute absolute(true);
    if (!absolute.compute(pairs))
        return false;
    const Eigen::MatrixXd P = mK * (absolute.getScale() * absolute.getMatrix().topRows(3));
    if (!P.allFinite())
        return false;
    mP = P;
    return true;
}

void Fiore::compute(const Eigen::MatrixXd& data, int maxPoints)
{
    const bool kOk = mK.rows() == 3 && mK.cols() == 3;
    Assert(kOk, kSource, __LINE__, "Invalid matrix.");
    Assert(data.rows() == 5 && data.cols() >= 6, kSource, __LINE__, "Invalid input.");
    if (!kOk || data.rows() != 5 || data.cols() < 4)
        return;

    const Eigen::Index N = data.cols();
    Eigen::MatrixXd X, U;
    if (maxPoints > 0 && N > maxPoints) {
        std::vector<Eigen::Index> order(static_cast<std::size_t>(N));
        std::iota(order.begin(), order.end(), Eigen::Index(0));
        if (mP.rows() == 3 && mP.cols() == 4 && mP.allFinite()) {
            Eigen::VectorXd errors;
            computeErrors(data, errors);
            // NaN errors rank last.
            std::stable_sort(order.begin(), order.end(), [&errors](Eigen::Index a, Eigen::Index b) {
                const double ea = errors(a), eb = errors(b);
                if (std::isnan(eb))
                    return !std::isnan(ea);
                return ea < eb;
            });
        }
        X.resize(3, maxPoints);
        U.resize(2, maxPoints);
        for (int k = 0; k < maxPoints; ++k) {
            X.col(k) = data.block<3, 1>(0, order[k]);
            U.col(k) = data.block<2, 1>(3, order[k]);
        }
    } else {
        X = data.topRows(3);
        U = data.bottomRows(2);
    }
    const Eigen::Index n = X.cols();

    Eigen::MatrixXd m2;
    normalizeImagePoints(mKinv, U, m2);
    Eigen::MatrixXd m(3, n);
    m << m2, Eigen::RowVectorXd::Ones(n);

    Eigen::MatrixXd Xh(4, n);
    Xh << X, Eigen::RowVectorXd::Ones(n);
    const Eigen::MatrixXd V = rightSingularVectors(Xh);
    const Eigen::Index r = Eigen::FullPivLU<Eigen::MatrixXd>(Xh).rank();
    if (n - r < 1)
        return;
    const Eigen::MatrixXd N0 = V.rightCols(n - r);

    // E = kron(N0^T, I3) D with D the block diagonal of the rays: block row a,
    // column i is N0(i, a) m_i.
    Eigen::MatrixXd E(3 * (n - r), n);
    for (Eigen::Index a = 0; a < n - r; ++a)
        for (Eigen::Index i = 0; i < n; ++i)
            E.block<3, 1>(3 * a, i) = N0(i, a) * m.col(i);
    Eigen::VectorXd zeta = rightSingularVectors(E).col(n - 1);
    orientDepths(zeta);

    Eigen::MatrixXd c(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        c.col(i) = zeta(i) * m.col(i);
    poseFromDepths(c, X);
}

void Fiore::computeRowSpace(const Eigen::MatrixXd& data)
{
    const bool kOk = mK.rows() == 3 && mK.cols() == 3;
    Assert(kOk, kSource, __LINE__, "Invalid matrix.");
    Assert(data.rows() == 5 && data.cols() >= 6, kSource, __LINE__, "Invalid input.");
    if (!kOk || data.rows() != 5 || data.cols() < 5)
        return;
    const Eigen::Index N = data.cols();
    const Eigen::MatrixXd X = data.topRows(3);
    Eigen::MatrixXd A;
    normalizeImagePoints(mKinv, data.bottomRows(2), A);

    Eigen::MatrixXd Xh(4, N);
    Xh << X, Eigen::RowVectorXd::Ones(N);
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Xh.transpose());
    const Eigen::MatrixXd Q = qr.householderQ();
    const Eigen::MatrixXd Q1 = Q.leftCols(4);
    const Eigen::MatrixXd Pperp = Eigen::MatrixXd::Identity(N, N) - Q1 * Q1.transpose();
    const Eigen::MatrixXd S = Pperp.cwiseProduct(A.transpose() * A);
    const Eigen::Matrix4d W = Xh * S * Xh.transpose();

    const Eigen::EigenSolver<Eigen::Matrix4d> eig(W, true);
    double best = std::numeric_limits<double>::max();
    int chosen = -1;
    for (int k = 0; k < 4; ++k)
        if (eig.eigenvalues()(k).real() < best) {
            best = eig.eigenvalues()(k).real();
            chosen = k;
        }
    if (chosen < 0)
        return;
    const Eigen::Vector4d g = eig.eigenvectors().col(chosen).real();
    Eigen::VectorXd zeta = Xh.transpose() * g;
    orientDepths(zeta);

    Eigen::MatrixXd c(3, N);
    for (Eigen::Index i = 0; i < N; ++i)
        c.col(i) = zeta(i) * Eigen::Vector3d(A(0, i), A(1, i), 1.0);
    poseFromDepths(c, X);
}

void Fiore::normalizeImagePoints(const Eigen::MatrixXd& Kinv, const Eigen::MatrixXd& U, Eigen::MatrixXd& out)
{
    Assert(Kinv.rows() == 3 && Kinv.cols() == 3, kSource, __LINE__, "Invalid input.");
    Assert(U.rows() == 2, kSource, __LINE__, "Invalid input.");
    if (Kinv.rows() != 3 || Kinv.cols() != 3 || U.rows() != 2) {
        out.resize(0, 0);
        return;
    }
    out = Kinv.topLeftCorner(2, 2) * U;
    out.colwise() += Kinv.block(0, 2, 2, 1).col(0);
}

void Fiore::kroneckerProduct(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B, Eigen::MatrixXd& out)
{
    out.resize(A.rows() * B.rows(), A.cols() * B.cols());
    for (Eigen::Index i = 0; i < A.rows(); ++i)
        for (Eigen::Index j = 0; j < A.cols(); ++j)
            out.block(i * B.rows(), j * B.cols(), B.rows(), B.cols()) = A(i, j) * B;
}

void Fiore::refine(const Eigen::MatrixXd& data)
{
    Assert(data.rows() == 5 && data.cols() >= 6, kSource, __LINE__, "Invalid input.");
    if (data.rows() != 5 || data.cols() < 6 || mK.rows() != 3 || mK.cols() != 3)
        return;
    Math::refinePose(mK, mP, data);
}

void Fiore::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
{
    Assert(mK.rows() == 3 && mK.cols() == 3, kSource, __LINE__, "Invalid matrix.");
    Assert(data.rows() == 5, kSource, __LINE__, "Invalid input.");
    Math::squaredPixelErrors(mP, data, errors);
}

} // namespace VeskCore
