#pragma once
// Nonlinear least squares: minimises the sum of squares of m residuals in n
// parameters with cminpack's Levenberg-Marquardt drivers (lmdif1 with a
// forward-difference Jacobian, lmder1 with the caller's Jacobian).

namespace VeskCore {

class LevenbergMarquardt {
public:
    // Residual function. iflag 1: fill fvec (m values) at x; iflag 2 (Jacobian
    // mode only): fill fjac, column-major with leading dimension m, with
    // d f_i / d x_j at i + j * m. fjac is null in difference mode. A negative
    // return value stops the minimisation at once.
    typedef int (*Function)(void* userData, int m, int n, const double* x, double* fvec, double* fjac,
                            int iflag);

    // Termination codes beyond cminpack's own (negative codes are the user
    // function's stop values, 0 improper input, 1..7 cminpack's reasons).
    static constexpr int kNotRun = 0;

    LevenbergMarquardt() = default;

    // x holds the start on entry and the best point found on return. Returns
    // cminpack's status (see printStatus); kNotRun when the arguments are
    // refused (logged) or the work arrays cannot be allocated (x unchanged).
    int minimize(Function function, void* userData, int m, int n, double* x, double tol,
                 bool useJacobian = false);

    // Writes the termination report of a status to the log. The evaluation
    // limit named by code 5 is that of the mode the status came from.
    static void printStatus(int info, bool useJacobian = false);

    // True for the statuses that mean the minimiser converged (1 to 4).
    static bool isConverged(int info) { return info >= 1 && info <= 4; }

    // sqrt of cminpack's relative machine precision (dpmpar(1)).
    static double defaultTolerance();
};

} // namespace VeskCore
