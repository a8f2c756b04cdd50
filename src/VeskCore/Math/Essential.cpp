/*
 * Estimates, refines and scores the essential matrix of two calibrated views. Small samples pass
 * through normalised into the five-point solver, and the root with the lowest total Sampson error
 * is kept; larger sets take a linear estimate projected by nearest. To refine, decompose splits
 * the current matrix into rotation and translation, and five motion parameters are then adjusted
 * against pixel residuals. The estimate is shared state in mE, where all zeros means there is none
 * yet; a step that fails leaves it as it was.
 */
#include "VeskCore/Math/Essential.h"

#include "VeskCore/Math/DenseDecompositions.h"
#include "VeskCore/Math/LevenbergMarquardt.h"

#include <cmath>
#include <limits>

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

namespace VeskCore {

namespace {

// Polynomials of degree three or less in x, y, z: twenty coefficients, the
// cubic monomials first (x^3 x^2y x^2z xy^2 xyz xz^2 y^3 y^2z yz^2 z^3), then
// x^2 xy xz y^2 yz z^2 x y z 1.
constexpr int kExponents[20][3] = {{3, 0, 0}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 1, 1}, {1, 0, 2}, {0, 3, 0},
                                   {0, 2, 1}, {0, 1, 2}, {0, 0, 3}, {2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 2, 0},
                                   {0, 1, 1}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Inverse of kExponents: exponents of x, y and z lead to the coefficient's position, and -1 marks
// combinations of degree above three.
struct MonomialTable {
    int index[4][4][4];
    MonomialTable()
    {
        for (auto& a : index)
            for (auto& b : a)
                for (int& c : b)
                    c = -1;
        for (int m = 0; m < 20; ++m)
            index[kExponents[m][0]][kExponents[m][1]][kExponents[m][2]] = m;
    }
};

const MonomialTable& essentialMonomials()
{
    // Built once on first use; C++ makes this initialisation thread-safe.
    static const MonomialTable table;
    return table;
}

using Poly = Eigen::Matrix<double, 20, 1>;

// Multiplies term by term, adding exponents and looking up the slot of the result. For x times y,
// entries 16 and 17 give exponents (1, 1, 0), which is slot 11. The degrees of a and b may add up
// to at most three, since higher terms have no slot.
Poly polyMultiply(const Poly& a, const Poly& b)
{
    const MonomialTable& table = essentialMonomials();
    Poly r = Poly::Zero();
    for (int i = 0; i < 20; ++i) {
        // Most slots are zero in the low-degree factors used here, so skipping them saves most of
        // the inner loops.
        if (a[i] == 0.0)
            continue;
        for (int j = 0; j < 20; ++j) {
            if (b[j] == 0.0)
                continue;
            const int ex = kExponents[i][0] + kExponents[j][0];
            const int ey = kExponents[i][1] + kExponents[j][1];
            const int ez = kExponents[i][2] + kExponents[j][2];
            // Keeps the lookup inside the table, whose exponents end at 3.
            if (ex + ey + ez > 3)
                continue; // never reached: the products here stay cubic
            r[table.index[ex][ey][ez]] += a[i] * b[j];
        }
    }
    return r;
}

// Squared epipolar error divided by the squared gradient, a first-order estimate of the squared
// distance to an exact match. For a purely sideways motion, F = [(1, 0, 0)]x, the points p = (0,
// 0, 1) and q = (0, 2, 1) give r = -2 and d = 2, so the result is 2.
double essentialSampson(const Eigen::Matrix3d& F, const Eigen::Vector3d& p, const Eigen::Vector3d& q)
{
    const Eigen::Vector3d Fp = F * p;
    const Eigen::Vector3d Ftq = F.transpose() * q;
    const double r = q.dot(Fp);
    const double d = Fp(0) * Fp(0) + Fp(1) * Fp(1) + Ftq(0) * Ftq(0) + Ftq(1) * Ftq(1);
    // A zero or NaN denominator yields the largest double, so such a match scores as badly as
    // possible instead of dividing by zero.
    return d > 0.0 ? r * r / d : std::numeric_limits<double>::max();
}

} // namespace

// Copying mK0inv into mK1inv relies on mK0inv being declared first in the class, because members
// are initialised in declaration order.
Essential::Essential() : mE(Eigen::Matrix3d::Zero()), mK0inv(Eigen::Matrix3d::Identity()), mK1inv(mK0inv) {}

Essential::Essential(const Eigen::Matrix3d& K0, const Eigen::Matrix3d& K1)
    : mE(Eigen::Matrix3d::Zero()), mK0inv(K0.inverse()), mK1inv(K1.inverse())
{
}

std::vector<Eigen::Matrix3d> Essential::fivePoint(const Eigen::Matrix<double, 2, 5>& p,
                                                  const Eigen::Matrix<double, 2, 5>& q)
{
    std::vector<Eigen::Matrix3d> roots;
    // Null space of the five epipolar constraints on E (row-major).
    Eigen::Matrix<double, 9, 9> A = Eigen::Matrix<double, 9, 9>::Zero();
    // Rows 5 to 8 stay zero and add no constraint; they only make the matrix square.
    for (int i = 0; i < 5; ++i) {
        const Eigen::Vector3d a(p(0, i), p(1, i), 1.0), b(q(0, i), q(1, i), 1.0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                A(i, 3 * r + c) = b(r) * a(c);
    }
    if (!A.allFinite())
        return roots;
    const Eigen::JacobiSVD<Eigen::Matrix<double, 9, 9>> svd(A, Eigen::ComputeFullV);
    // Singular values come in descending order, so columns 5 to 8 span the null space.
    const Eigen::Matrix<double, 9, 9>& V = svd.matrixV();
    // E = x X + y Y + z Z + W.
    Poly E[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            Poly& e = E[r][c];
            e.setZero();
            // Slots 16 to 19 are x, y, z and 1. Fixing the last weight at 1 removes the free scale
            // of E.
            e[16] = V(3 * r + c, 5);
            e[17] = V(3 * r + c, 6);
            e[18] = V(3 * r + c, 7);
            e[19] = V(3 * r + c, 8);
        }
    Eigen::Matrix<double, 10, 20> C;
    // det E = 0.
    const Poly det = polyMultiply(E[0][0], polyMultiply(E[1][1], E[2][2]) - polyMultiply(E[1][2], E[2][1])) -
                     polyMultiply(E[0][1], polyMultiply(E[1][0], E[2][2]) - polyMultiply(E[1][2], E[2][0])) +
                     polyMultiply(E[0][2], polyMultiply(E[1][0], E[2][1]) - polyMultiply(E[1][1], E[2][0]));
    C.row(0) = det.transpose();
    // 2 E E^T E - trace(E E^T) E = 0.
    Poly EEt[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EEt[r][c] = polyMultiply(E[r][0], E[c][0]) + polyMultiply(E[r][1], E[c][1]) + polyMultiply(E[r][2], E[c][2]);
        }
    const Poly trace = EEt[0][0] + EEt[1][1] + EEt[2][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Half of the constraint above, which has the same zeros.
            Poly v = -0.5 * polyMultiply(trace, E[r][c]);
            for (int k = 0; k < 3; ++k)
                v += polyMultiply(EEt[r][k], E[k][c]);
            C.row(1 + 3 * r + c) = v.transpose();
        }
    // Eliminate the cubic monomials: cubic = -B * (x^2 xy xz y^2 yz z^2 x y z 1).
    const Eigen::FullPivLU<Eigen::Matrix<double, 10, 10>> lu(C.leftCols<10>());
    // The ten cubic columns must be invertible for the elimination. Degenerate samples end here
    // with an empty list.
    if (!lu.isInvertible())
        return roots;
    const Eigen::Matrix<double, 10, 10> B = lu.solve(C.rightCols<10>());
    // Multiplication by x on the basis: x^3 x^2y x^2z xy^2 xyz xz^2 are rows 0-5
    // of the elimination; x^2 xy xz x are basis elements 0 1 2 6.
    Eigen::Matrix<double, 10, 10> M = Eigen::Matrix<double, 10, 10>::Zero();
    // M is built so that its product with the basis monomials, taken at a solution, equals x times
    // those monomials. Eigenvalues are therefore the x values, and eigenvectors hold the monomials
    // up to scale.
    M.topRows<6>() = -B.topRows<6>();
    M(6, 0) = 1.0;
    M(7, 1) = 1.0;
    M(8, 2) = 1.0;
    M(9, 6) = 1.0;
    const Eigen::EigenSolver<Eigen::Matrix<double, 10, 10>> eigen(M);
    if (eigen.info() != Eigen::Success)
        return roots;
    const auto values = eigen.eigenvalues();
    const auto vectors = eigen.eigenvectors();
    for (int k = 0; k < 10; ++k) {
        // Keeps real solutions only. The tolerance is relative for large roots: at x = 50 it is
        // 5e-9.
        if (std::fabs(values[k].imag()) > 1e-10 * std::max(1.0, std::fabs(values[k].real())))
            continue;
        const Eigen::Matrix<std::complex<double>, 10, 1> v = vectors.col(k);
        // Entry 9 stands for the monomial 1. Near zero, the solution lies at infinity and cannot
        // be scaled.
        if (std::abs(v[9]) < 1e-14)
            continue;
        // Dividing by entry 9 removes the eigenvector's arbitrary complex factor; entries 6, 7 and
        // 8 are then x, y and z.
        const double x = (v[6] / v[9]).real(), y = (v[7] / v[9]).real(), z = (v[8] / v[9]).real();
        Eigen::Matrix3d e;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                e(r, c) = x * V(3 * r + c, 5) + y * V(3 * r + c, 6) + z * V(3 * r + c, 7) + V(3 * r + c, 8);
        const double norm = e.norm();
        if (!(norm > 0.0) || !e.allFinite())
            continue;
        roots.push_back(e / norm);
    }
    return roots;
}

// Keeps the singular vectors and replaces the singular values by 1, 1, 0. Dividing by sqrt(2)
// gives unit Frobenius norm, the same scale as the five-point roots.
Eigen::Matrix3d Essential::nearest(const Eigen::Matrix3d& M)
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    return svd.matrixU() * Eigen::Vector3d(1.0, 1.0, 0.0).asDiagonal() * svd.matrixV().transpose() / std::sqrt(2.0);
}

void Essential::decompose(const Eigen::Matrix3d& E, Eigen::Matrix3d R[4], Eigen::Vector3d t[4])
{
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(E, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d U = svd.matrixU(), V = svd.matrixV();
    // Makes U, and below V, a proper rotation so that Ra and Rb have determinant +1. The third
    // columns belong to the zero singular value, so flipping them does not change E.
    if (U.determinant() < 0.0)
        U.col(2) = -U.col(2);
    if (V.determinant() < 0.0)
        V.col(2) = -V.col(2);
    Eigen::Matrix3d W;
    // A quarter turn about the z axis; using it and its transpose gives the two possible
    // rotations.
    W << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    const Eigen::Matrix3d Ra = U * W * V.transpose(), Rb = U * W.transpose() * V.transpose();
    // The left null vector of E, which fixes the translation only up to sign and length. Picking
    // the true motion among the four needs a test of points in front of both cameras, which is
    // left to the caller.
    const Eigen::Vector3d u = U.col(2);
    R[0] = Ra;
    t[0] = u;
    R[1] = Ra;
    t[1] = -u;
    R[2] = Rb;
    t[2] = u;
    R[3] = Rb;
    t[3] = -u;
}

Eigen::MatrixXd Essential::normalised(const Eigen::MatrixXd& data) const
{
    Eigen::MatrixXd out(4, data.cols());
    for (Eigen::Index j = 0; j < data.cols(); ++j) {
        // A singular calibration matrix, or a zero third entry, gives non-finite coordinates here.
        // The solvers check their system with allFinite and give up.
        const Eigen::Vector3d p = mK0inv * Eigen::Vector3d(data(0, j), data(1, j), 1.0);
        const Eigen::Vector3d q = mK1inv * Eigen::Vector3d(data(2, j), data(3, j), 1.0);
        out.col(j) << p.head<2>() / p(2), q.head<2>() / q(2);
    }
    return out;
}

void Essential::fit(const Eigen::MatrixXd& data)
{
    if (data.rows() != 4 || data.cols() < 6)
        return;
    // Six or seven columns continue below, where column order matters: only the first five produce
    // the roots.
    if (data.cols() >= 8) {
        linear(data);
        return;
    }
    const Eigen::MatrixXd x = normalised(data);
    const std::vector<Eigen::Matrix3d> roots =
        fivePoint(x.block<2, 5>(0, 0), x.block<2, 5>(2, 0));
    double best = std::numeric_limits<double>::max();
    for (const Eigen::Matrix3d& e : roots) {
        double cost = 0.0;
        // The first five columns fit every root almost exactly, so the remaining ones decide.
        // Costs are in normalised coordinates, not pixels.
        for (Eigen::Index j = 0; j < x.cols(); ++j)
            cost += essentialSampson(e, Eigen::Vector3d(x(0, j), x(1, j), 1.0), Eigen::Vector3d(x(2, j), x(3, j), 1.0));
        // A NaN cost never compares smaller, so such a root is passed over. With no usable root mE
        // keeps its value.
        if (cost < best) {
            best = cost;
            mE = e;
        }
    }
}

void Essential::linear(const Eigen::MatrixXd& data)
{
    if (data.rows() != 4 || data.cols() < 8)
        return;
    const Eigen::MatrixXd x = normalised(data);
    Eigen::MatrixXd A(x.cols(), 9);
    for (Eigen::Index j = 0; j < x.cols(); ++j) {
        const Eigen::Vector3d a(x(0, j), x(1, j), 1.0), b(x(2, j), x(3, j), 1.0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                A(j, 3 * r + c) = b(r) * a(c);
    }
    if (!A.allFinite())
        return;
    // Full V is required: with eight rows a thin V would have only eight columns, and column 8
    // below would not exist.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullV);
    // The unit vector that minimises |A e|, belonging to the smallest singular value.
    const Eigen::VectorXd e = svd.matrixV().col(8);
    Eigen::Matrix3d M;
    M << e(0), e(1), e(2), e(3), e(4), e(5), e(6), e(7), e(8);
    // The linear solution ignores the constraints on an essential matrix, so it is projected onto
    // them.
    mE = nearest(M);
}

namespace {

// The motion about a start (R0, t0) with tangent basis b1, b2 of t0: a
// rotation vector applied before R0 and a step of t0 in its tangent plane.
struct EssentialRefineCost {
    // The caller fills every member before minimising. The correspondences are borrowed through a
    // pointer and must outlive the run.
    Eigen::Matrix3d R0, K0inv, K1inv;
    Eigen::Vector3d t0, b1, b2;
    const Eigen::MatrixXd* data;

    // Builds [t]x R from the five parameters, so every trial is an essential matrix by
    // construction and needs no projection.
    Eigen::Matrix3d matrix(const double* x) const
    {
        const Eigen::Vector3d w(x[0], x[1], x[2]);
        const double angle = w.norm();
        // The minimiser starts from zeros, where w / angle would be 0 / 0.
        const Eigen::Matrix3d dR =
            angle > 0.0 ? Eigen::AngleAxisd(angle, w / angle).toRotationMatrix() : Eigen::Matrix3d::Identity();
        // Normalising keeps |t| = 1. A step of x[3] = 0.1 from zero turns the direction by
        // atan(0.1), about 5.7 degrees.
        const Eigen::Vector3d t = (t0 + x[3] * b1 + x[4] * b2).normalized();
        Eigen::Matrix3d tx;
        tx << 0, -t(2), t(1), t(2), 0, -t(0), -t(1), t(0), 0;
        return tx * dR * R0;
    }

    // Static so that it can be passed as a plain function pointer, with the cost object arriving
    // through userData. Writes one signed, unsquared distance per column, as least squares does
    // the squaring itself.
    static int residuals(void* userData, int m, int, const double* x, double* fvec, double*, int)
    {
        const EssentialRefineCost* cost = static_cast<const EssentialRefineCost*>(userData);
        const Eigen::Matrix3d F = cost->K1inv.transpose() * cost->matrix(x) * cost->K0inv;
        const Eigen::MatrixXd& d = *cost->data;
        for (int j = 0; j < m; ++j) {
            const Eigen::Vector3d p(d(0, j), d(1, j), 1.0), q(d(2, j), d(3, j), 1.0);
            const Eigen::Vector3d Fp = F * p, Ftq = F.transpose() * q;
            const double den = Fp(0) * Fp(0) + Fp(1) * Fp(1) + Ftq(0) * Ftq(0) + Ftq(1) * Ftq(1);
            // A zero denominator contributes no error here, unlike in essentialSampson, because a
            // huge value would dominate the sum of squares.
            fvec[j] = den > 0.0 ? q.dot(Fp) / std::sqrt(den) : 0.0;
        }
        return 0;
    }
};

} // namespace

void Essential::refine(const Eigen::MatrixXd& data)
{
    if (data.rows() != 4 || data.cols() < 8)
        return;
    // A zero matrix means no estimate yet, so a linear one is made first. If that also fails, the
    // next test returns.
    if (!(mE.norm() > 0.0))
        linear(data);
    if (!(mE.norm() > 0.0) || !mE.allFinite())
        return;
    Eigen::Matrix3d R[4];
    Eigen::Vector3d t[4];
    decompose(mE, R, t);
    EssentialRefineCost cost;
    // Any of the four motions will do: they reproduce E up to sign and scale, and the residuals
    // depend on neither.
    cost.R0 = R[0];
    cost.t0 = t[0];
    cost.K0inv = mK0inv;
    cost.K1inv = mK1inv;
    cost.data = &data;
    // Picks an axis well away from t, so the cross product is not close to zero. If |t(0)| is at
    // least 0.9, |t(1)| is at most about 0.44.
    const Eigen::Vector3d any = std::fabs(t[0](0)) < 0.9 ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
    cost.b1 = t[0].cross(any).normalized();
    // Already of unit length, being the cross product of two perpendicular unit vectors.
    cost.b2 = t[0].cross(cost.b1);
    double x[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    LevenbergMarquardt lm;
    if (lm.minimize(&EssentialRefineCost::residuals, &cost, static_cast<int>(data.cols()), 5, x,
                    LevenbergMarquardt::defaultTolerance()) == LevenbergMarquardt::kNotRun)
        return;
    const Eigen::Matrix3d E = cost.matrix(x);
    // [t]x R has Frobenius norm sqrt(2); dividing restores the unit norm used by the other
    // estimates.
    if (E.allFinite() && E.norm() > 0.0)
        mE = E / E.norm();
}

// Compares every pair of columns, 15 for a sample of six. The limit on squared distance
// corresponds to 1e-6 pixels. The data must have four rows, which is not checked here.
bool Essential::isDegenerate(const Eigen::MatrixXd& data) const
{
    for (Eigen::Index i = 0; i < data.cols(); ++i)
        for (Eigen::Index j = i + 1; j < data.cols(); ++j)
            if ((data.block<2, 1>(0, i) - data.block<2, 1>(0, j)).squaredNorm() < 1e-12 ||
                (data.block<2, 1>(2, i) - data.block<2, 1>(2, j)).squaredNorm() < 1e-12)
                return true;
    return false;
}

void Essential::computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) const
{
    errors.resize(data.cols());
    if (data.rows() != 4) {
        // One NaN per column, so errors still has the expected length.
        errors.setConstant(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    // Uses the fundamental matrix so that pixel data can be scored directly. While mE is still
    // zero, every residual is the largest double.
    const Eigen::Matrix3d F = getFundamental();
    for (Eigen::Index j = 0; j < data.cols(); ++j)
        errors(j) = essentialSampson(F, Eigen::Vector3d(data(0, j), data(1, j), 1.0),
                            Eigen::Vector3d(data(2, j), data(3, j), 1.0));
}

} // namespace VeskCore
