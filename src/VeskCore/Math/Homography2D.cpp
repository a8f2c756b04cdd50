/*
 * Estimates a plane-to-plane homography from point pairs, refines it and measures its errors. The
 * linear estimates normalise both images, solve a homogeneous system for the nine entries and undo
 * the normalisation before storing the result. Refinement starts from that estimate and minimises,
 * over the normalised matrix, the same first-order geometric error that computeErrors reports, so
 * the formulas in GeometricProblem and computeErrors must change together. Coinciding points and
 * unusable scales show up as non-finite values, which the linear estimates test for before
 * touching the model.
 */
#include "VeskCore/Math/Homography2D.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Math/PointPairs.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/internal/KroneckerMoments.h"
#include "VeskCore/Math/internal/SmallLevenbergMarquardt.h"

#include <cmath>
#include <limits>
#include <vector>

namespace VeskCore {

namespace {

// Centres rows 0-1 and scales them to a mean distance of sqrt(2); returns
// the similarity that does it.
Eigen::Matrix3d normalise(Eigen::MatrixXd& P)
{
    const double n = static_cast<double>(P.cols());
    const double mx = P.row(0).sum() / n;
    const double my = P.row(1).sum() / n;
    P.row(0).array() -= mx;
    P.row(1).array() -= my;
    // This is the mean of the distances, not their root mean square. For (0, 0) and (2, 0) the
    // centre is (1, 0), d is 1 and the points become (-1.414, 0) and (1.414, 0). Coinciding points
    // give d = 0 and an infinite scale, which makes the caller's system non-finite.
    const double d = P.topRows(2).colwise().norm().sum() / n;
    const double s = std::sqrt(2.0) / d;
    P.topRows(2) *= s;
    Eigen::Matrix3d T;
    T << s, 0, -s * mx, 0, s, -s * my, 0, 0, 1;
    return T;
}

// The points of both images, normalised, and the two similarities.
void normalisedPairs(const Eigen::MatrixXd& data, Eigen::MatrixXd& P, Eigen::MatrixXd& Q, Eigen::Matrix3d& T1,
                     Eigen::Matrix3d& T2)
{
    Math::splitPairs(data, P, Q);
    T1 = normalise(P);
    T2 = normalise(Q);
}

// Normalised system of the estimate (3N x 9): for each point p and its
// match (u, v), the rows (0, -p, v p), (p, 0, -u p) and (-v p, u p, 0).
Eigen::MatrixXd buildSystem(const Eigen::MatrixXd& data, Eigen::Matrix3d& T1, Eigen::Matrix3d& T2)
{
    Eigen::MatrixXd P, Q;
    normalisedPairs(data, P, Q, T1, T2);
    const Eigen::Index n = data.cols();
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(3 * n, 9);
    // The unknowns are the entries of H row by row, so columns 0-2, 3-5 and 6-8 multiply its three
    // rows. Only two of a point's three rows are independent: the third is minus u times the first
    // minus v times the second. Four points in general position therefore give rank 8 and a single
    // solution up to scale.
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Vector3d p = P.col(i);
        const double u = Q(0, i), v = Q(1, i);
        A.block<1, 3>(3 * i, 3) = -p.transpose();
        A.block<1, 3>(3 * i, 6) = v * p.transpose();
        A.block<1, 3>(3 * i + 1, 0) = p.transpose();
        A.block<1, 3>(3 * i + 1, 6) = -u * p.transpose();
        A.block<1, 3>(3 * i + 2, 0) = -v * p.transpose();
        A.block<1, 3>(3 * i + 2, 3) = u * p.transpose();
    }
    return A;
}

// A^T A of that system without forming A: the three rows of a point add
// C (x) p p^T, C the sum of the outer products of their coefficients
// (0, -1, v), (1, 0, -u) and (-v, u, 0).
Eigen::Matrix<double, 9, 9> normalMatrix(const Eigen::MatrixXd& P, const Eigen::MatrixXd& Q)
{
    Math::KroneckerMomentRows m(P.cols(), 12);
    const Eigen::ArrayXd u = Q.row(0).transpose(), v = Q.row(1).transpose();
    // Columns 0 to 5 hold the upper triangle of C in the order 00, 01, 02, 11, 12, 22. For u = 2,
    // v = 3 they are 10, -6, -2, 5, -3, 13. The outer product of p follows from column 6 in the
    // same layout.
    m.col(0) = 1.0 + v.square();
    m.col(1) = -u * v;
    m.col(2) = -u;
    m.col(3) = 1.0 + u.square();
    m.col(4) = -v;
    m.col(5) = u.square() + v.square();
    Math::setOuterEntries(m, 6, P.row(0).transpose(), P.row(1).transpose(), P.row(2).transpose());
    return Math::kroneckerMoments(m);
}

// H = T2^-1 Hn T1 scaled so that H(2,2) = 1.
Eigen::MatrixXd denormalise(const Eigen::VectorXd& h, const Eigen::Matrix3d& T1, const Eigen::Matrix3d& T2)
{
    Eigen::Matrix3d Hn;
    Hn << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), h(8);
    Eigen::MatrixXd H = T2.partialPivLu().inverse() * Hn * T1;
    // The divisor is copied first because the division overwrites H(2, 2) too. A map that sends
    // the origin to infinity has a zero here, and the non-finite result is what callers check for.
    const double h22 = H(2, 2);
    H /= h22;
    return H;
}

// The refinement's cost: the first-order geometric error of computeErrors
// for H = T2^-1 X T1, over the normalised matrix X. Each error is a positive
// quadratic form in e1 and e2 and is split into two squares, u^2 + v^2 with
// u = (e1 - c e2) / (1 - c^2)^(1/4) and v = (1 - c^2)^(1/4) e2, whose
// derivatives by the seven linear quantities of H (w, r1, r2, a1, b1, a2,
// b2) come by forward differentiation, those by H from the quantities'
// coefficients and those by X through the two similarities.
struct GeometricProblem {
    using Vector = Eigen::Matrix<double, 9, 1>;
    using Matrix = Eigen::Matrix<double, 9, 9>;
    using State = Eigen::Matrix3d;
    using D7 = Math::Dual<7>;
    // Points of the first image and their matches in the second, in original pixel units rather
    // than normalised ones; the four vectors must have equal length.
    std::vector<double> x, y, xp, yp;
    Eigen::Matrix3d T1, T2inv;
    // vec(H) = map vec(X) (column-major vectors).
    Matrix map;

    template <class T>
    static void residuals(const T& w, const T& r1, const T& r2, const T& a1, const T& b1, const T& a2, const T& b2,
                          T& u, T& v)
    {
        using std::sqrt;
        // g1 is the length of the gradient of r1 over the four coordinates (x, y, xp, yp), which
        // is (a1, b1, -w, 0); g2 belongs to (a2, b2, 0, -w). Dividing by them turns r1 and r2 into
        // first-order distances.
        const T g1 = sqrt(a1 * a1 + b1 * b1 + w * w);
        const T g2 = sqrt(a2 * a2 + b2 * b2 + w * w);
        // The cosine between the two gradients. Their w parts lie on different axes, so w enters
        // the lengths but not the dot product, and |c| stays below 1 in exact arithmetic while w
        // is not zero.
        const T c = (a1 * a2 + b1 * b2) / (g1 * g2);
        const T e1 = r1 / g1, e2 = r2 / g2;
        const T q = sqrt(sqrt(T(1.0) - c * c));
        // With c = 0.6, e1 = 1 and e2 = 0.5, u^2 = 0.6125 and v^2 = 0.2; their sum 0.8125 equals
        // (1 + 0.25 - 0.6) / 0.8, the undivided form used in cost.
        u = (e1 - c * e2) / q;
        v = q * e2;
    }
    // Evaluates the error sum without derivatives. It must agree with the sum returned by
    // linearize, since both describe the same function at X.
    double cost(const State& X) const
    {
        const Eigen::Matrix3d H = T2inv * X * T1;
        double sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double w = H(2, 0) * x[i] + H(2, 1) * y[i] + H(2, 2);
            const double r1 = H(0, 0) * x[i] + H(0, 1) * y[i] + H(0, 2) - xp[i] * w;
            const double r2 = H(1, 0) * x[i] + H(1, 1) * y[i] + H(1, 2) - yp[i] * w;
            const double a1 = H(0, 0) - xp[i] * H(2, 0), b1 = H(0, 1) - xp[i] * H(2, 1);
            const double a2 = H(1, 0) - yp[i] * H(2, 0), b2 = H(1, 1) - yp[i] * H(2, 1);
            const double g1 = std::sqrt(a1 * a1 + b1 * b1 + w * w);
            const double g2 = std::sqrt(a2 * a2 + b2 * b2 + w * w);
            const double c = (a1 * a2 + b1 * b2) / (g1 * g2);
            const double e1 = r1 / g1, e2 = r2 / g2;
            sum += (e1 * e1 + e2 * e2 - 2.0 * c * e1 * e2) / std::sqrt(1.0 - c * c);
        }
        return sum;
    }
    // Builds the Gauss-Newton matrix J^T J and the vector J^T r at X. Both are first accumulated
    // over the entries of H, where each point's derivatives are simple, and converted to the
    // entries of X once at the end.
    double linearize(const State& X, Matrix& A, Vector& g) const
    {
        const Eigen::Matrix3d H = T2inv * X * T1;
        Matrix AH = Matrix::Zero();
        Vector gH = Vector::Zero();
        double sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double w = H(2, 0) * x[i] + H(2, 1) * y[i] + H(2, 2);
            const double r1 = H(0, 0) * x[i] + H(0, 1) * y[i] + H(0, 2) - xp[i] * w;
            const double r2 = H(1, 0) * x[i] + H(1, 1) * y[i] + H(1, 2) - yp[i] * w;
            const double a1 = H(0, 0) - xp[i] * H(2, 0), b1 = H(0, 1) - xp[i] * H(2, 1);
            const double a2 = H(1, 0) - yp[i] * H(2, 0), b2 = H(1, 1) - yp[i] * H(2, 1);
            D7 u, v;
            // The index given to each input fixes its slot in u.d and v.d: 0 for w, 1 and 2 for r1
            // and r2, 3 to 6 for a1, b1, a2, b2. The G indices below rely on this order.
            residuals(D7::input(w, 0), D7::input(r1, 1), D7::input(r2, 2), D7::input(a1, 3), D7::input(b1, 4),
                      D7::input(a2, 5), D7::input(b2, 6), u, v);
            sum += u.v * u.v + v.v * v.v;
            Eigen::Matrix<double, 9, 2> J;
            for (int k = 0; k < 2; ++k) {
                const Eigen::Matrix<double, 7, 1>& G = k == 0 ? u.d : v.d;
                // w also enters r1 as -xp w and r2 as -yp w, so its total derivative collects all
                // three paths.
                const double gw = G[0] - xp[i] * G[1] - yp[i] * G[2];
                // Column-major entries of dr / dH.
                J(0, k) = G[1] * x[i] + G[3];
                J(1, k) = G[2] * x[i] + G[5];
                J(2, k) = gw * x[i] - xp[i] * G[3] - yp[i] * G[5];
                J(3, k) = G[1] * y[i] + G[4];
                J(4, k) = G[2] * y[i] + G[6];
                J(5, k) = gw * y[i] - xp[i] * G[4] - yp[i] * G[6];
                J(6, k) = G[1];
                J(7, k) = G[2];
                J(8, k) = gw;
            }
            // The lower triangle of J J^T, coefficient by coefficient: a
            // product expression of these sizes goes to the blocked
            // general product, which costs more than the sums themselves.
            for (int c = 0; c < 9; ++c) {
                for (int k = c; k < 9; ++k)
                    AH(k, c) += J(k, 0) * J(c, 0) + J(k, 1) * J(c, 1);
                gH[c] += J(c, 0) * u.v + J(c, 1) * v.v;
            }
        }
        // The products below read the whole matrix, so the lower sums are mirrored first.
        AH.triangularView<Eigen::StrictlyUpper>() = AH.transpose();
        // By the chain rule with vec(H) = map vec(X), J for X is J for H times map, which gives
        // map^T AH map and map^T gH.
        const Matrix AHmap = AH.lazyProduct(map);
        A.noalias() = map.transpose().lazyProduct(AHmap);
        g.noalias() = map.transpose().lazyProduct(gH);
        return sum;
    }
    // The step is read column by column, matching the order of vec(X) in map.
    State plus(const State& X, const Vector& step) const { return X + Eigen::Map<const Eigen::Matrix3d>(step.data()); }
    double norm(const State& X) const { return X.norm(); }
};

// H is borrowed, not owned: refineResiduals writes each trial matrix through it, so the target
// must outlive the minimisation.
struct RefineData {
    Eigen::MatrixXd* H;
    Eigen::MatrixXd data;
    Eigen::Matrix3d T1;
    Eigen::Matrix3d T2;
};

} // namespace

Homography2D::Homography2D() : mH(Eigen::MatrixXd::Identity(3, 3)) {}

void Homography2D::compute(const Eigen::MatrixXd& data, Eigen::MatrixXd& T1, Eigen::MatrixXd& T2)
{
    VESK_ASSERT(Math::validPairRows(data) && data.cols() >= 4, "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() == 0)
        return;
    Eigen::Matrix3d t1, t2;
    Eigen::VectorXd h;
    if (data.cols() < getMinRefineSize()) {
        // A sample: the SVD of the system itself, exact on near-degenerate ones.
        const Eigen::MatrixXd A = buildSystem(data, t1, t2);
        if (!A.allFinite())
            return; // coinciding points
        Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
        // Singular values come in decreasing order, so the last column of V belongs to the
        // smallest one.
        h = svd.matrixV().col(8);
    } else {
        // Many points: the eigenvector of the smallest eigenvalue of A^T A,
        // whose conditioning the normalisation keeps low.
        Eigen::MatrixXd P, Q;
        normalisedPairs(data, P, Q, t1, t2);
        const Eigen::Matrix<double, 9, 9> N = normalMatrix(P, Q);
        if (!N.allFinite())
            return; // coinciding points
        h = Dense::smallestEigenvector(N);
    }
    const Eigen::MatrixXd H = denormalise(h, t1, t2);
    if (!H.allFinite())
        return;
    // The model and both similarities are assigned only once H is finite, so a failed estimate
    // leaves all three as they were.
    mH = H;
    T1 = t1;
    T2 = t2;
}

void Homography2D::compute(const Eigen::MatrixXd& data)
{
    Eigen::MatrixXd T1, T2;
    compute(data, T1, T2);
}

Eigen::MatrixXd Homography2D::computeHomography(const Eigen::MatrixXd& data)
{
    // A fresh object starts at the identity, which is therefore returned when no estimate is
    // possible.
    Homography2D local;
    local.compute(data);
    return local.mH;
}

void Homography2D::computeExact(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(Math::validPairRows(data) && data.cols() >= 4, "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() == 0)
        return;
    Eigen::Matrix3d t1, t2;
    const Eigen::MatrixXd A = buildSystem(data, t1, t2);
    if (!A.allFinite())
        return;
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(A);
    // A system of full rank 9, as noisy surplus points produce, has no exact solution. Eigen then
    // returns a single zero column, the division by H(2, 2) gives NaN and mH is kept.
    const Eigen::MatrixXd kernel = lu.kernel();
    const Eigen::MatrixXd H = denormalise(kernel.col(0), t1, t2);
    if (H.allFinite())
        mH = H;
}

void Homography2D::refine(const Eigen::MatrixXd& data)
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    if (!Math::validPairRows(data) || data.cols() < 9)
        return;
    Eigen::MatrixXd T1, T2;
    compute(data, T1, T2);

    const Eigen::Matrix3d t1 = T1, t2 = T2;
    // Inverts H = T2^-1 X T1, so the search begins at the linear estimate expressed in the
    // normalised frame.
    const Eigen::Matrix3d start = t2 * mH * t1.partialPivLu().inverse();
    GeometricProblem problem;
    problem.T1 = t1;
    problem.T2inv = t2.partialPivLu().inverse();
    // vec(T2^-1 X T1) = (T1^T kron T2^-1) vec(X).
    for (int l = 0; l < 3; ++l)
        for (int m = 0; m < 3; ++m)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    problem.map(j + 3 * k, l + 3 * m) = problem.T2inv(j, l) * t1(m, k);
    // The raw coordinates are used here because the cost measures errors in the original images;
    // only the unknown matrix is normalised.
    const Eigen::Index n = data.cols();
    const bool homogeneous = data.rows() == 6;
    problem.x.resize(static_cast<std::size_t>(n));
    problem.y.resize(static_cast<std::size_t>(n));
    problem.xp.resize(static_cast<std::size_t>(n));
    problem.yp.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (homogeneous) {
            problem.x[k] = data(0, i) / data(2, i);
            problem.y[k] = data(1, i) / data(2, i);
            problem.xp[k] = data(3, i) / data(5, i);
            problem.yp[k] = data(4, i) / data(5, i);
        } else {
            problem.x[k] = data(0, i);
            problem.y[k] = data(1, i);
            problem.xp[k] = data(2, i);
            problem.yp[k] = data(3, i);
        }
    }
    Eigen::Matrix3d X = Math::minimizeSmall<9>(problem, start);
    // The cost does not depend on the scale of X: keep the start's.
    const double scale = X.norm();
    // w, r1, r2 and the gradients are all linear in H, so a common factor cancels in e1, e2 and c.
    // The minimiser may thus drift in scale without changing the cost; the positive factor
    // restores the norm and keeps the sign.
    if (scale > 0.0 && std::isfinite(scale))
        X *= start.norm() / scale;
    // H(2, 2) is not scaled to 1 after refinement, unlike after the linear estimates.
    mH = problem.T2inv * X * t1;
}

int Homography2D::refineResiduals(void* userData, int m, int, const double* x, double* fvec, double*, int)
{
    RefineData* rd = static_cast<RefineData*>(userData);
    // The nine parameters are the entries of X column by column.
    const Eigen::Matrix3d X = Eigen::Map<const Eigen::Matrix3d>(x);
    *rd->H = rd->T2.partialPivLu().inverse() * X * rd->T1;
    Eigen::VectorXd errors;
    computeErrors(*rd->H, rd->data, errors);
    // A least-squares minimiser squares its residuals, so the roots make its objective the sum of
    // the errors. m must not exceed the number of columns in data.
    for (int i = 0; i < m; ++i)
        fvec[i] = std::sqrt(errors(i));
    return 0;
}

bool Homography2D::isDegenerate(const Eigen::MatrixXd& data) const
{
    VESK_CHECK(Math::validPairRows(data) && data.cols() >= 4, true, "Invalid input.");
    Eigen::MatrixXd P, Q;
    // Only the first four columns are examined, so a larger set is judged by them alone.
    Math::splitPairs(data.leftCols(4), P, Q);
    static const int triples[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const Eigen::MatrixXd* M : {&P, &Q})
        for (const auto& t : triples) {
            const Eigen::Vector3d a = M->col(t[0]), b = M->col(t[1]), c = M->col(t[2]);
            // For points with third coordinate 1 this length is twice the triangle's area: (0, 0),
            // (1, 0), (2, 0) give 0 and are degenerate, while (0, 0), (1, 0), (0, 1) give 1. The
            // limit is absolute, so it depends on the units of the coordinates.
            if ((a - b).cross(c - b).norm() < 1e-6)
                return true;
        }
    return false;
}

void Homography2D::computeErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data, Eigen::VectorXd& errors)
{
    const Eigen::Index n = data.cols();
    VESK_ASSERT((data.rows() == 4 || data.rows() == 6) && n > 0, "Invalid input.");
    if (errors.size() != n)
        errors.resize(n);
    if (!Math::validPairRows(data) || H.rows() != 3 || H.cols() != 3) {
        // NaN compares false with every threshold, so a test of the form error < limit counts none
        // of these columns as a fit.
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const bool homogeneous = data.rows() == 6;
    for (Eigen::Index i = 0; i < n; ++i) {
        double x, y, xp, yp;
        if (homogeneous) {
            x = data(0, i) / data(2, i);
            y = data(1, i) / data(2, i);
            xp = data(3, i) / data(5, i);
            yp = data(4, i) / data(5, i);
        } else {
            x = data(0, i);
            y = data(1, i);
            xp = data(2, i);
            yp = data(3, i);
        }
        const double w = H(2, 0) * x + H(2, 1) * y + H(2, 2);
        const double r1 = H(0, 0) * x + H(0, 1) * y + H(0, 2) - xp * w;
        const double r2 = H(1, 0) * x + H(1, 1) * y + H(1, 2) - yp * w;
        const double a1 = H(0, 0) - xp * H(2, 0), b1 = H(0, 1) - xp * H(2, 1);
        const double a2 = H(1, 0) - yp * H(2, 0), b2 = H(1, 1) - yp * H(2, 1);
        const double g1 = std::sqrt(a1 * a1 + b1 * b1 + w * w);
        const double g2 = std::sqrt(a2 * a2 + b2 * b2 + w * w);
        const double c = (a1 * a2 + b1 * b2) / (g1 * g2);
        const double e1 = r1 / g1, e2 = r2 / g2;
        // For the identity and the pair (0, 0), (3, 4), w = 1, g1 = g2 = sqrt(2) and c = 0, so the
        // error is 4.5 + 8 = 12.5. That is half the squared distance of 25, because the correction
        // is shared between both images.
        errors(i) = (e1 * e1 + e2 * e2 - 2.0 * c * e1 * e2) / std::sqrt(1.0 - c * c);
    }
}

void Homography2D::computeSymmetricTransferErrors(const Eigen::MatrixXd& H, const Eigen::MatrixXd& data,
                                                  Eigen::VectorXd& errors)
{
    VESK_ASSERT(Math::validPairRows(data), "Invalid input.");
    const Eigen::Index n = data.cols();
    errors.resize(n);
    if (!Math::validPairRows(data) || H.rows() != 3 || H.cols() != 3) {
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    Eigen::MatrixXd P, Q;
    Math::splitPairs(data, P, Q);
    const Eigen::Matrix3d Hf = H;
    // Inverted once for all columns; a singular H gives non-finite entries and hence non-finite
    // errors.
    const Eigen::Matrix3d Hinv = Hf.partialPivLu().inverse();
    for (Eigen::Index i = 0; i < n; ++i) {
        Eigen::Vector3d a = Hf * P.col(i);
        Eigen::Vector3d b = Hinv * Q.col(i);
        // The third entry is the divisor, so it can be set to 1 only after this line.
        a.head<2>() /= a(2);
        a(2) = 1.0;
        b.head<2>() /= b(2);
        b(2) = 1.0;
        // Both directions count in full: the identity with the pair (0, 0), (3, 4) gives 25 + 25 =
        // 50, against 12.5 from computeErrors. Limits for the two measures are therefore not
        // interchangeable.
        errors(i) = (P.col(i) - b).squaredNorm() + (Q.col(i) - a).squaredNorm();
    }
}

} // namespace VeskCore
