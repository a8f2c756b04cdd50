#pragma once
// The cost of the fundamental matrix's refinement for minimizeSmall: the
// squared Sampson distances in input coordinates of F = T2^T M(x) T1, where
// M(x) is the matrix of eight parameters (rows 0 and 1, and row 2 = x6 row 0
// + x7 row 1) in the normalised frame of the eight-point estimate, with the
// signed distance as the residual and its exact Jacobian. In that frame the
// parameters are of one size and the steps converge in few iterations; the
// set of rank-2 matrices is the same. With p' = T1 p and q' = T2 q:
// q^T F p = q'^T M p', and the first two entries of F p and F^T q are
// sa (M p') and sb (M^T q'), sa and sb the scales of T2 and T1.
#include <Eigen/Core>

#include <cmath>

namespace VeskCore {
namespace Math {

struct SampsonProblem {
    using Vector = Eigen::Matrix<double, 8, 1>;
    using Matrix = Eigen::Matrix<double, 8, 8>;
    using State = Vector;
    // The normalised points p' and q', one per row (each coordinate a
    // contiguous column, so that the residuals are computed two at a time).
    Eigen::Matrix<double, Eigen::Dynamic, 3> p, q;
    double sa = 1.0, sb = 1.0;

    static Eigen::Matrix3d matrix(const State& x)
    {
        Eigen::Matrix3d M;
        M << x[0], x[1], x[2], x[3], x[4], x[5], x[6] * x[0] + x[7] * x[3], x[6] * x[1] + x[7] * x[4],
            x[6] * x[2] + x[7] * x[5];
        return M;
    }

    // The residuals r and their Jacobian J (one row per point) at x.
    void residuals(const State& x, Eigen::ArrayXd& r, Eigen::Matrix<double, Eigen::Dynamic, 8>& J) const
    {
        const Eigen::Matrix3d M = matrix(x);
        const Eigen::Index n = p.rows();
        const auto P0 = p.col(0).array(), P1 = p.col(1).array(), P2 = p.col(2).array();
        const auto Q0 = q.col(0).array(), Q1 = q.col(1).array(), Q2 = q.col(2).array();
        work.resize(n, 5);
        auto a0 = work.col(0), a1 = work.col(1), b0 = work.col(2), b1 = work.col(3), s = work.col(4);
        a0 = M(0, 0) * P0 + M(0, 1) * P1 + M(0, 2) * P2;
        a1 = M(1, 0) * P0 + M(1, 1) * P1 + M(1, 2) * P2;
        b0 = M(0, 0) * Q0 + M(1, 0) * Q1 + M(2, 0) * Q2;
        b1 = M(0, 1) * Q0 + M(1, 1) * Q1 + M(2, 1) * Q2;
        const double sa2 = sa * sa, sb2 = sb * sb;
        s = (sa2 * (a0.square() + a1.square()) + sb2 * (b0.square() + b1.square())).sqrt().inverse();
        // e = q^T M p = b . p.
        r = (b0 * P0 + b1 * P1 + (M(0, 2) * Q0 + M(1, 2) * Q1 + M(2, 2) * Q2) * P2) * s;
        // dr/dM(j, k) = u_j p_k - q_j v_k, with c = r s^2, u = s q - c sa^2
        // (a0, a1, 0) and v = c sb^2 (b0, b1, 0). Row 0 of M enters directly
        // and through row 2 (times x6), row 1 likewise (times x7), and x6 and
        // x7 scale rows 0 and 1 into row 2: with z0 = q0 + x6 q2, z1 = q1 +
        // x7 q2, w0 = s z0 - c sa^2 a0 and w1 = s z1 - c sa^2 a1,
        //   J = (w0 p - z0 v, w1 p - z1 v, s q2 a0 - q2 (x0 v0 + x1 v1),
        //        s q2 a1 - q2 (x3 v0 + x4 v1)).
        J.resize(n, 8);
        auto c = J.col(7).array(); // c, until J7 takes its place
        c = r * s * s;
        const auto z0 = Q0 + x[6] * Q2;
        const auto z1 = Q1 + x[7] * Q2;
        auto v0 = b0, v1 = b1; // v over b, once b is used
        v0 *= sb2 * c;
        v1 *= sb2 * c;
        auto w0 = J.col(2).array(), w1 = J.col(5).array();
        w0 = s * z0 - sa2 * c * a0;
        w1 = s * z1 - sa2 * c * a1;
        J.col(0).array() = w0 * P0 - z0 * v0;
        J.col(1).array() = w0 * P1 - z0 * v1;
        J.col(3).array() = w1 * P0 - z1 * v0;
        J.col(4).array() = w1 * P1 - z1 * v1;
        J.col(6).array() = Q2 * (s * a0 - (x[0] * v0 + x[1] * v1));
        J.col(7).array() = Q2 * (s * a1 - (x[3] * v0 + x[4] * v1));
        w0 *= P2;
        w1 *= P2;
    }

    // The sum of squared residuals alone.
    double cost(const State& x) const
    {
        const Eigen::Matrix3d M = matrix(x);
        const auto P0 = p.col(0).array(), P1 = p.col(1).array(), P2 = p.col(2).array();
        const auto Q0 = q.col(0).array(), Q1 = q.col(1).array(), Q2 = q.col(2).array();
        work.resize(p.rows(), 5);
        auto a0 = work.col(0), a1 = work.col(1), b0 = work.col(2), b1 = work.col(3), e = work.col(4);
        a0 = M(0, 0) * P0 + M(0, 1) * P1 + M(0, 2) * P2;
        a1 = M(1, 0) * P0 + M(1, 1) * P1 + M(1, 2) * P2;
        b0 = M(0, 0) * Q0 + M(1, 0) * Q1 + M(2, 0) * Q2;
        b1 = M(0, 1) * Q0 + M(1, 1) * Q1 + M(2, 1) * Q2;
        e = b0 * P0 + b1 * P1 + (M(0, 2) * Q0 + M(1, 2) * Q1 + M(2, 2) * Q2) * P2;
        const double sa2 = sa * sa, sb2 = sb * sb;
        return (e.square() / (sa2 * (a0.square() + a1.square()) + sb2 * (b0.square() + b1.square()))).sum();
    }

    // The sum of squared residuals, J^T J and J^T r.
    double linearize(const State& x, Matrix& A, Vector& g) const
    {
        residuals(x, r, J);
        // Column by column: contiguous dot products.
        for (int c = 0; c < 8; ++c) {
            for (int k = c; k < 8; ++k)
                A(k, c) = A(c, k) = J.col(k).dot(J.col(c));
            g[c] = J.col(c).dot(r.matrix());
        }
        return r.matrix().squaredNorm();
    }

    // The cost does not change when the first six parameters are scaled
    // together (M scales as a whole): that direction is in J's null space.
    bool nullDirection(const State& x, Vector& n) const
    {
        n.setZero();
        n.head<6>() = x.head<6>();
        return true;
    }

    // Brings the first six parameters back to a unit upper-left 2 x 2 block
    // (as the start is), so that the steps do not drift along n.
    State plus(const State& x, const Vector& step) const
    {
        State y = x + step;
        const double s = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[3] * y[3] + y[4] * y[4]);
        if (s > 0.0 && std::isfinite(s))
            y.head<6>() /= s;
        return y;
    }
    double norm(const State& x) const { return x.norm(); }

private:
    // Work space, sized on the first evaluation.
    mutable Eigen::Array<double, Eigen::Dynamic, 5> work;
    mutable Eigen::ArrayXd r;
    mutable Eigen::Matrix<double, Eigen::Dynamic, 8> J;
};

} // namespace Math
} // namespace VeskCore
