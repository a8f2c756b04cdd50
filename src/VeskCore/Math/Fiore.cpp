#include "VeskCore/Math/Fiore.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CvUtils.h"
#include "VeskCore/Math/LevenbergMarquardt.h"
#include "VeskCore/Math/PoseParameters.h"
#include "VeskCore/Math/DenseDecompositions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace VeskCore {

namespace {

constexpr int kMaxRank = 4; // of the 4 x n homogeneous point matrix
// Up to this many points the depths come from E itself (cheap at this size);
// beyond, from the secular equation, in time linear in the number of points.
constexpr Eigen::Index kMaxPointsForE = 10;

// The ray depths zeta (n) of Fiore's method: the right singular vector of the
// smallest singular value of E = kron(N0^T, I3) D, where D holds the rays m_i
// (3 x n, third row ones) on a block diagonal and N0 (n x (n - r)) spans the
// null space of the point matrix. Block row a, column i of E is N0(i, a) m_i.
Eigen::VectorXd depthsFromE(const Eigen::MatrixXd& m, const Eigen::MatrixXd& N0)
{
    const Eigen::Index n = m.cols();
    Eigen::MatrixXd E(3 * N0.cols(), n);
    for (Eigen::Index a = 0; a < N0.cols(); ++a)
        for (Eigen::Index i = 0; i < n; ++i)
            E.block<3, 1>(3 * a, i) = N0(i, a) * m.col(i);
    return Eigen::JacobiSVD<Eigen::MatrixXd>(E, Eigen::ComputeFullV).matrixV().col(n - 1);
}

// The same vector without forming E (3(n - r) x n). With V1 (n x r) the
// first r right singular vectors of the point matrix, I - V1 V1^T = N0 N0^T,
// so E^T E = sum_k D_k (I - V1 V1^T) D_k = L - B B^T, where D_k = diag(row k
// of m), L = diag(|m_i|^2) and B = [D_0 V1, D_1 V1, D_2 V1] has 3r <= 12
// columns; zeta is the eigenvector of its smallest eigenvalue l. Every
// |m_i| >= 1, so l lies in [0, min L), where it is the root of mu(l) = 1 for
// mu(l) the largest eigenvalue of F(l) = B^T (L - l)^-1 B (E^T E - l is
// positive definite exactly while mu(l) < 1); mu grows and is convex there,
// and its eigenvector y gives zeta = (L - l)^-1 B y. Newton's method on mu
// takes a few 12 x 12 eigen-problems.
Eigen::VectorXd depthsFromSecularEquation(const Eigen::MatrixXd& m, const Eigen::MatrixXd& V1)
{
    using Basis = Eigen::Matrix<double, Eigen::Dynamic, 3 * kMaxRank>;
    using Small = Eigen::Matrix<double, 3 * kMaxRank, 3 * kMaxRank>;
    const Eigen::Index n = m.cols();
    const Eigen::Index r = V1.cols();
    Basis B = Basis::Zero(n, 3 * kMaxRank);
    for (int k = 0; k < 3; ++k)
        B.middleCols(k * kMaxRank, r) = m.row(k).transpose().asDiagonal() * V1;
    const Eigen::VectorXd L = m.colwise().squaredNorm().transpose();
    const double upper = L.minCoeff();

    Eigen::Matrix<double, 3 * kMaxRank, 1> values;
    Small vectors;
    Eigen::VectorXd zeta(n);
    double lambda = 0.0;
    double below = -std::numeric_limits<double>::infinity(), above = upper;
    for (int iteration = 0; iteration < 100; ++iteration) {
        const Eigen::VectorXd w = (L.array() - lambda).inverse().matrix();
        Dense::selfAdjointEigen(Small(B.transpose() * w.asDiagonal() * B), values, vectors);
        zeta = w.cwiseProduct(B * vectors.col(3 * kMaxRank - 1));
        const double g = values(3 * kMaxRank - 1) - 1.0;
        const double slope = zeta.squaredNorm(); // d mu / d l
        if (g == 0.0 || !std::isfinite(g) || !(slope > 0.0))
            break;
        if (g < 0.0)
            below = lambda;
        else
            above = lambda;
        // From below the root Newton overshoots (mu is convex), possibly past
        // min L: then bisect. From above it descends onto the root.
        double next = lambda - g / slope;
        if (!(next > below && next < above))
            next = 0.5 * (below + above);
        // zeta moves by about |next - lambda| / min L relative to its length.
        if (std::abs(next - lambda) <= 1e-12 * upper)
            break;
        lambda = next;
    }
    return zeta / zeta.norm();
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
    VESK_ASSERT(kOk, "Invalid matrix.");
    VESK_ASSERT(data.rows() == 5 && data.cols() >= 6, "Invalid input.");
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
    const Eigen::Index r = Eigen::FullPivLU<Eigen::MatrixXd>(Xh).rank();
    if (n - r < 1)
        return;
    Eigen::VectorXd zeta;
    if (n <= kMaxPointsForE) {
        const Eigen::MatrixXd V = Eigen::JacobiSVD<Eigen::MatrixXd>(Xh, Eigen::ComputeFullV).matrixV();
        zeta = depthsFromE(m, V.rightCols(n - r));
    } else {
        // The first r right singular vectors of Xh, the left ones of its
        // transpose from a thin decomposition.
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Xh.transpose(), Eigen::ComputeThinU);
        zeta = depthsFromSecularEquation(m, svd.matrixU().leftCols(r));
    }
    orientDepths(zeta);

    Eigen::MatrixXd c(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        c.col(i) = zeta(i) * m.col(i);
    poseFromDepths(c, X);
}

void Fiore::computeRowSpace(const Eigen::MatrixXd& data)
{
    const bool kOk = mK.rows() == 3 && mK.cols() == 3;
    VESK_ASSERT(kOk, "Invalid matrix.");
    VESK_ASSERT(data.rows() == 5 && data.cols() >= 6, "Invalid input.");
    if (!kOk || data.rows() != 5 || data.cols() < 5)
        return;
    const Eigen::Index N = data.cols();
    const Eigen::MatrixXd X = data.topRows(3);
    Eigen::MatrixXd A;
    normalizeImagePoints(mKinv, data.bottomRows(2), A);

    Eigen::MatrixXd Xh(4, N);
    Xh << X, Eigen::RowVectorXd::Ones(N);
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(Xh.transpose());
    const Eigen::MatrixXd Q1 = Dense::leadingQ(qr, 4);
    const Eigen::MatrixXd Pperp = Eigen::MatrixXd::Identity(N, N) - Q1 * Q1.transpose();
    const Eigen::MatrixXd S = Pperp.cwiseProduct(A.transpose() * A);
    const Eigen::Matrix4d W = Xh * S * Xh.transpose();

    Eigen::Vector4cd values;
    Eigen::Matrix4cd vectors;
    Dense::eigen(W, values, vectors);
    double best = std::numeric_limits<double>::max();
    int chosen = -1;
    for (int k = 0; k < 4; ++k)
        if (values(k).real() < best) {
            best = values(k).real();
            chosen = k;
        }
    if (chosen < 0)
        return;
    const Eigen::Vector4d g = vectors.col(chosen).real();
    Eigen::VectorXd zeta = Xh.transpose() * g;
    orientDepths(zeta);

    Eigen::MatrixXd c(3, N);
    for (Eigen::Index i = 0; i < N; ++i)
        c.col(i) = zeta(i) * Eigen::Vector3d(A(0, i), A(1, i), 1.0);
    poseFromDepths(c, X);
}

void Fiore::normalizeImagePoints(const Eigen::MatrixXd& Kinv, const Eigen::MatrixXd& U, Eigen::MatrixXd& out)
{
    VESK_ASSERT(Kinv.rows() == 3 && Kinv.cols() == 3, "Invalid input.");
    VESK_ASSERT(U.rows() == 2, "Invalid input.");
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
    VESK_ASSERT(data.rows() == 5 && data.cols() >= 6, "Invalid input.");
    if (data.rows() != 5 || data.cols() < 6 || mK.rows() != 3 || mK.cols() != 3)
        return;
    Math::refinePose(mK, mP, data);
}

void Fiore::computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
{
    VESK_ASSERT(mK.rows() == 3 && mK.cols() == 3, "Invalid matrix.");
    VESK_ASSERT(data.rows() == 5, "Invalid input.");
    Math::squaredPixelErrors(mP, data, errors);
}

} // namespace VeskCore
