/*
 * Wraps two cminpack drivers behind one callback type and turns their status codes into log text.
 * minimize checks its arguments, allocates zeroed work arrays, then hands cminpack an adapter
 * function and a pointer to an Adapter, through which each evaluation reaches the caller's
 * function. The driver's status comes back unchanged and can be given to printStatus with the same
 * useJacobian value.
 */
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "VeskCore/Logger.h"

#include <cminpack.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace VeskCore {

namespace {

// Packs the caller's function and data into the one pointer that cminpack passes through; it lives
// on minimize's stack, which outlasts the driver call.
struct Adapter {
    LevenbergMarquardt::Function function;
    void* userData;
};

int differenceAdapter(void* p, int m, int n, const double* x, double* fvec, int iflag)
{
    // cminpack marks the evaluations of its difference Jacobian with 2; for
    // the user function every evaluation in this mode is a plain one.
    const Adapter* a = static_cast<const Adapter*>(p);
    return a->function(a->userData, m, n, x, fvec, nullptr, iflag == 0 ? 0 : 1);
}

int jacobianAdapter(void* p, int m, int n, const double* x, double* fvec, double* fjac, int /*ldfjac*/,
                    int iflag)
{
    // ldfjac is m: lmder1 is always called with a leading dimension of m.
    const Adapter* a = static_cast<const Adapter*>(p);
    return a->function(a->userData, m, n, x, fvec, fjac, iflag);
}

template <class T>
std::unique_ptr<T[]> allocateZeroed(std::size_t count)
{
    // The nothrow form turns a failed allocation into a null pointer that minimize tests, and the
    // trailing parentheses zero the elements.
    std::unique_ptr<T[]> p(new (std::nothrow) T[count]());
    return p;
}

} // namespace

int LevenbergMarquardt::minimize(Function function, void* userData, int m, int n, double* x, double tol,
                                 bool useJacobian)
{
    if (!function) {
        logLine("Levenberg Marquardt: invalid function");
        return kNotRun;
    }
    if (m <= 0 || n <= 0 || n > m || !x) {
        logLine("Levenberg Marquardt: invalid input");
        return kNotRun;
    }

    const std::size_t mm = static_cast<std::size_t>(m);
    const std::size_t nn = static_cast<std::size_t>(n);
    // lmder1 needs m + 5n doubles; lmdif1 needs m*n more because it keeps its difference Jacobian
    // there. For m = 10 and n = 3 that is 25 or 55.
    const std::size_t lwa = useJacobian ? mm + 5 * nn : mm * nn + 5 * nn + mm;
    // The length goes to cminpack as an int, so a larger one is refused before the casts below
    // could change its value.
    if (lwa > static_cast<std::size_t>(INT32_MAX))
        return kNotRun;

    auto ipvt = allocateZeroed<int>(nn);
    auto fvec = allocateZeroed<double>(mm);
    auto fjac = allocateZeroed<double>(mm * nn);
    auto wa = allocateZeroed<double>(lwa);
    if (!ipvt || !fvec || !fjac || !wa)
        return kNotRun;

    Adapter adapter{function, userData};
    int info;
    if (useJacobian)
        info = lmder1(jacobianAdapter, &adapter, m, n, x, fvec.get(), fjac.get(), m, tol, ipvt.get(), wa.get(),
                      static_cast<int>(lwa));
    else
        info = lmdif1(differenceAdapter, &adapter, m, n, x, fvec.get(), tol, ipvt.get(), wa.get(),
                      static_cast<int>(lwa));
    return info;
}

void LevenbergMarquardt::printStatus(int info, bool useJacobian)
{
    logLine("Levenberg Marquardt: execution completed!");
    const char* sumLine1 = "    * algorithm estimates that the relative error";
    const char* sumLine2 = "      in the sum of squares is at most tol.";
    const char* xLine2 = "      between x and the solution is at most tol.";
    switch (info) {
    case 0:
        logLine("    * improper input parameters.");
        break;
    case 1:
        logLine(sumLine1);
        logLine(sumLine2);
        break;
    case 2:
        logLine(sumLine1);
        logLine(xLine2);
        break;
    case 3:
        // Code 3 means that the tests of codes 1 and 2 both held, so both texts are written.
        logLine(sumLine1);
        logLine(sumLine2);
        logLine(sumLine1);
        logLine(xLine2);
        break;
    case 4:
        logLine("    * fvec is orthogonal to the columns of the");
        logLine("      Jacobian to machine precision.");
        break;
    case 5:
        logLine("    * number of calls to fcn (fvec) has reached");
        logLine(useJacobian ? "      the value 100*(n+1)." : "      the value 200*(n+1).");
        break;
    case 6:
        logLine("    * tol is too small, no further reduction in the");
        logLine("      sum of squares is possible.");
        break;
    case 7:
        logLine("    * tol is too small, no further improvement in the");
        logLine("      approximate solution x is possible.");
        break;
    default:
        // A negative status is the value the caller's function returned to stop the run.
        if (info < 0)
            logLine("    * user has terminated execution.");
        else
            logLine("    * unknown reason.");
        break;
    }
}

double LevenbergMarquardt::defaultTolerance()
{
    // Computed on the first call only; a double precision of about 2.22e-16 gives about 1.49e-8.
    static const double tol = std::sqrt(dpmpar(1));
    return tol;
}

} // namespace VeskCore
