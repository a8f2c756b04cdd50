#pragma once
// Levenberg-Marquardt for a few parameters over many residuals, on the
// fixed-size normal equations that the problem fills with its analytic
// Jacobian: no residual vector, no Jacobian matrix and no allocation. Used
// by the refinements of the fundamental matrix, the planar homography and
// the camera pose, which minimise the same costs as before with the generic
// minimiser's tolerances.
//
// A problem supplies, for N parameters:
//   State                      the point (any copyable type);
//   double linearize(const State&, Matrix<N,N>& JtJ, Vector<N>& Jtr)
//                              the sum of squared residuals r at the state,
//                              J^T J and J^T r of their Jacobian J;
//   State plus(const State&, const Vector<N>& step)
//                              the state moved by a step;
//   double norm(const State&)  the size of the state against which a step
//                              is small (the Euclidean norm of the parameters);
// and, where the cost is flat along a direction n of the parameters (a scale
// that plus() takes out), optionally
//   bool nullDirection(const State&, Vector<N>& n);
// and optionally
//   double cost(const State&)  the sum of squared residuals alone, for the
//                              trial of a step that ends the run if kept.
// The step solves (J^T J + lambda D) step = -J^T r, D = diag(J^T J)
// (Marquardt's scaling, with the largest diagonal seen so far); along a null
// direction n that solution is D-orthogonal to n, which a stiffness along
// D n keeps while the system stays well posed under a light damping. A step
// is kept when it lowers the cost, and lambda follows the ratio of the
// actual to the predicted reduction (Nielsen's rule). The run stops as
// cminpack's lmdif does with ftol = xtol = tol: when the actual and the
// predicted relative reductions are both at most tol, or when the step is at
// most tol times the size of the state; and, without trying the step, when
// the damping is negligible and the predicted reduction is at most tol.
#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace VeskCore {
namespace Math {

struct SmallLmOptions {
    double tolerance = 1.4901161193880158e-08; // sqrt of the relative machine precision
    int maxIterations = 200;
    int maxRejections = 40; // in a row
    double initialDamping = 1e-4; // lambda of the first step
};

struct SmallLmReport {
    int iterations = 0;
    int evaluations = 0;
    double initialCost = 0.0;
    double finalCost = 0.0;
};

namespace detail {
template <class P, class S, class V, class = void>
struct HasNullDirection : std::false_type {};
template <class P, class S, class V>
struct HasNullDirection<P, S, V,
                        std::void_t<decltype(std::declval<const P&>().nullDirection(std::declval<const S&>(),
                                                                                    std::declval<V&>()))>>
    : std::true_type {};
template <class P, class S, class = void>
struct HasCost : std::false_type {};
template <class P, class S>
struct HasCost<P, S, std::void_t<decltype(std::declval<const P&>().cost(std::declval<const S&>()))>>
    : std::true_type {};
} // namespace detail

// Damping below which a step is the Gauss-Newton step to a relative 1e-6.
constexpr double kLightDamping = 1e-6;

template <int N, class Problem, class State>
State minimizeSmall(Problem& problem, State x, const SmallLmOptions& options = SmallLmOptions(),
                    SmallLmReport* report = nullptr)
{
    using Matrix = Eigen::Matrix<double, N, N>;
    using Vector = Eigen::Matrix<double, N, 1>;
    Matrix A;
    Vector g;
    double cost = problem.linearize(x, A, g);
    SmallLmReport r;
    r.initialCost = cost;
    r.evaluations = 1;
    Vector scale = A.diagonal().cwiseMax(0.0);
    double lambda = options.initialDamping;
    double nu = 2.0;
    int rejections = 0;
    const double tol = options.tolerance;
    for (int it = 0; it < options.maxIterations && std::isfinite(cost) && cost > 0.0; ++it) {
        ++r.iterations;
        scale = scale.cwiseMax(A.diagonal());
        Vector d = scale;
        for (int k = 0; k < N; ++k)
            if (!(d[k] > 0.0))
                d[k] = 1.0;
        Matrix damped = A;
        damped.diagonal() += lambda * d;
        if constexpr (detail::HasNullDirection<Problem, State, Vector>::value) {
            // (A + lambda D) s = -g with g and A n = 0 gives n^T D s = 0; a
            // stiffness along D n keeps that and the matrix well posed.
            Vector n;
            if (problem.nullDirection(x, n)) {
                const Vector Dn = d.cwiseProduct(n);
                const double dn = Dn.squaredNorm();
                if (dn > 0.0 && std::isfinite(dn))
                    damped.noalias() += (d.maxCoeff() / dn) * (Dn * Dn.transpose());
            }
        }
        const Eigen::LLT<Matrix> llt(damped);
        Vector step = Vector::Zero();
        bool solved = llt.info() == Eigen::Success;
        if (solved) {
            step = llt.solve(-g);
            solved = step.allFinite();
        }
        if (!solved) {
            lambda *= nu;
            nu *= 2.0;
            if (++rejections > options.maxRejections)
                break;
            continue;
        }
        // Predicted reduction of the linear model: -2 g.step - step.A.step.
        const double predicted = -(2.0 * g.dot(step) + step.dot(A * step));
        // Under a negligible damping that is the Gauss-Newton model's: when
        // even its minimum lies within the tolerance of the cost, the point
        // is kept without a trial of the step.
        if (lambda <= kLightDamping && predicted >= 0.0 && predicted <= tol * cost)
            break;
        // Most trials are kept: they are linearised at once, except one
        // whose predicted reduction already meets the stop (kept, it ends
        // the run), which is linearised only if the run goes on after all.
        const State candidate = problem.plus(x, step);
        Matrix trialA;
        Vector trialG;
        bool linearized = true;
        double trial;
        if constexpr (detail::HasCost<Problem, State>::value) {
            linearized = !(predicted <= tol * cost);
            trial = linearized ? problem.linearize(candidate, trialA, trialG) : problem.cost(candidate);
        } else {
            trial = problem.linearize(candidate, trialA, trialG);
        }
        ++r.evaluations;
        const double actual = cost - trial;
        const double rho = predicted > 0.0 ? actual / predicted : -1.0;
        if (std::isfinite(trial) && actual > 0.0) {
            const double before = cost;
            if (actual <= tol * before && predicted <= tol * before && rho <= 2.0) {
                x = candidate;
                cost = trial;
                break;
            }
            if (!linearized) {
                trial = problem.linearize(candidate, trialA, trialG);
                ++r.evaluations;
            }
            x = candidate;
            cost = trial;
            A = trialA;
            g = trialG;
            lambda *= std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * rho - 1.0, 3));
            nu = 2.0;
            rejections = 0;
        } else {
            lambda *= nu;
            nu *= 2.0;
            if (++rejections > options.maxRejections)
                break;
            // Both reductions negligible: the cost is at its floor.
            if (std::fabs(actual) <= tol * cost && predicted <= tol * cost)
                break;
        }
        if (step.norm() <= tol * (problem.norm(x) + tol))
            break;
    }
    r.finalCost = cost;
    if (report)
        *report = r;
    return x;
}

// A value and its derivatives by N inputs (forward mode), for the residuals
// whose Jacobians are written through intermediate quantities.
template <int N>
struct Dual {
    double v = 0.0;
    Eigen::Matrix<double, N, 1> d = Eigen::Matrix<double, N, 1>::Zero();

    Dual() = default;
    Dual(double value) : v(value) {}
    static Dual input(double value, int k)
    {
        Dual x(value);
        x.d[k] = 1.0;
        return x;
    }
};

template <int N>
inline Dual<N> operator+(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r;
    r.v = a.v + b.v;
    r.d = a.d + b.d;
    return r;
}
template <int N>
inline Dual<N> operator-(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r;
    r.v = a.v - b.v;
    r.d = a.d - b.d;
    return r;
}
template <int N>
inline Dual<N> operator*(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r;
    r.v = a.v * b.v;
    r.d = b.v * a.d + a.v * b.d;
    return r;
}
template <int N>
inline Dual<N> operator*(double a, const Dual<N>& b)
{
    Dual<N> r;
    r.v = a * b.v;
    r.d = a * b.d;
    return r;
}
template <int N>
inline Dual<N> operator/(const Dual<N>& a, const Dual<N>& b)
{
    Dual<N> r;
    r.v = a.v / b.v;
    r.d = (a.d - r.v * b.d) / b.v;
    return r;
}
template <int N>
inline Dual<N> sqrt(const Dual<N>& a)
{
    Dual<N> r;
    r.v = std::sqrt(a.v);
    r.d = a.d / (2.0 * r.v);
    return r;
}

} // namespace Math
} // namespace VeskCore
