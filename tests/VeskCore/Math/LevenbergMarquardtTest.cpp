/*
 * Tests the wrapper around the cminpack least-squares minimiser. A callback fills residuals, or a
 * Jacobian when asked, through raw pointers; the wrapper checks its arguments, runs the
 * minimisation on x in place and returns a status code. The tests cover convergence with and
 * without a supplied Jacobian, refusals that must leave x alone, a stop requested by the callback,
 * and the text logged for each status.
 */
#include "VeskCore/Math/LevenbergMarquardt.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using VeskCore::LevenbergMarquardt;

namespace {

// Rosenbrock as least squares: f = (10 (x1 - x0^2), 1 - x0), minimum (1, 1).
int rosenbrock(void*, int, int, const double* x, double* f, double* J, int iflag)
{
    // iflag 2 asks for the Jacobian, and f is left alone. Storage is column by column: J[0] and
    // J[1] are the derivatives of both residuals by x0, J[2] and J[3] those by x1. Swapping J[1]
    // and J[2] would transpose the matrix.
    if (iflag == 2) {
        J[0] = -20.0 * x[0];
        J[1] = -1.0;
        J[2] = 10.0;
        J[3] = 0.0;
        return 0;
    }
    f[0] = 10.0 * (x[1] - x[0] * x[0]);
    f[1] = 1.0 - x[0];
    return 0;
}

// Line fit y = a t + b through five samples; counts its calls.
struct LineData {
    int calls = 0;
    int stopAt = -1; // return -1 at this call number
};

int line(void* user, int m, int, const double* x, double* f, double*, int)
{
    LineData* d = static_cast<LineData*>(user);
    // The counter is compared before it is incremented, so stopAt 0 stops on the first call, and
    // the default -1 never matches.
    if (d->calls++ == d->stopAt)
        return -1;
    for (int i = 0; i < m; ++i) {
        const double t = i;
        // The samples lie exactly on y = 2t - 1, so the minimum is a = 2, b = -1 with zero
        // residual.
        f[i] = x[0] * t + x[1] - (2.0 * t - 1.0);
    }
    return 0;
}

} // namespace

TEST(LevenbergMarquardt, ConvergesInBothModesAndReportsStatus)
{
    for (bool jac : {false, true}) {
        double x[2] = {-1.2, 1.0};
        LevenbergMarquardt lm;
        const int info = lm.minimize(rosenbrock, nullptr, 2, 2, x, LevenbergMarquardt::defaultTolerance(), jac);
        EXPECT_TRUE(LevenbergMarquardt::isConverged(info)) << "info " << info << " jac " << jac;
        EXPECT_NEAR(x[0], 1.0, 1e-6);
        EXPECT_NEAR(x[1], 1.0, 1e-6);
    }
    EXPECT_NEAR(LevenbergMarquardt::defaultTolerance(), 1.4901161193880158e-08, 1e-18);
}

TEST(LevenbergMarquardt, RefusesBadArgumentsWithoutTouchingX)
{
    VeskTest::LogCapture log;
    LevenbergMarquardt lm;
    LineData data;
    double x[3] = {5.0, 6.0, 7.0};

    EXPECT_EQ(lm.minimize(nullptr, &data, 5, 2, x, 1e-8), LevenbergMarquardt::kNotRun);
    EXPECT_TRUE(log.contains("Levenberg Marquardt: invalid function"));

    struct Case {
        int m, n;
        bool nullX;
    };
    // In order: no residuals, no unknowns, fewer residuals than unknowns, and a null x.
    for (const Case& c : {Case{0, 1, false}, Case{3, 0, false}, Case{2, 3, false}, Case{5, 2, true}}) {
        log.clear();
        EXPECT_EQ(lm.minimize(line, &data, c.m, c.n, c.nullX ? nullptr : x, 1e-8), LevenbergMarquardt::kNotRun);
        EXPECT_EQ(log.count("Levenberg Marquardt: invalid input"), 1) << c.m << " " << c.n;
    }
    // Refusal has to come before the callback is ever invoked.
    EXPECT_EQ(data.calls, 0);
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(x[1], 6.0);

    // A negative tolerance reaches cminpack, which refuses it silently.
    log.clear();
    EXPECT_EQ(lm.minimize(line, &data, 5, 2, x, -1.0), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(x[0], 5.0);
}

TEST(LevenbergMarquardt, SquareSystemAndUserStop)
{
    LevenbergMarquardt lm;
    LineData data;
    double x[2] = {0.0, 0.0};
    // m == n is accepted.
    const int info = lm.minimize(line, &data, 2, 2, x, LevenbergMarquardt::defaultTolerance());
    EXPECT_TRUE(LevenbergMarquardt::isConverged(info));
    // Two samples, t = 0 and t = 1, give y = -1 and y = 1; the line through them is unique, so m =
    // n still has one solution.
    EXPECT_NEAR(x[0], 2.0, 1e-9);
    EXPECT_NEAR(x[1], -1.0, 1e-9);

    LineData stop;
    stop.stopAt = 0;
    double y[2] = {0.5, 0.25};
    // The callback's negative return value comes back as the status, and y keeps its start because
    // no step was taken.
    EXPECT_EQ(lm.minimize(line, &stop, 5, 2, y, LevenbergMarquardt::defaultTolerance()), -1);
    EXPECT_EQ(y[0], 0.5);
    EXPECT_EQ(y[1], 0.25);
}

TEST(LevenbergMarquardt, StatusReport)
{
    // lines is the exact number of log lines expected for a status, and text is a fragment that
    // must occur among them. Status 5 appears twice because the evaluation limit it prints depends
    // on whether a Jacobian was supplied; status 8 lies outside the known range.
    struct Case {
        int info;
        bool jac;
        int lines;
        const char* text;
    };
    const Case cases[] = {
        {-1, false, 2, "user has terminated execution."},
        {0, false, 2, "improper input parameters."},
        {1, false, 3, "in the sum of squares is at most tol."},
        {2, false, 3, "between x and the solution is at most tol."},
        {3, false, 5, "between x and the solution is at most tol."},
        {4, false, 3, "Jacobian to machine precision."},
        {5, false, 3, "the value 200*(n+1)."},
        {5, true, 3, "the value 100*(n+1)."},
        {6, false, 3, "sum of squares is possible."},
        {7, false, 3, "approximate solution x is possible."},
        {8, false, 2, "    * unknown reason."},
    };
    for (const Case& c : cases) {
        VeskTest::LogCapture log;
        LevenbergMarquardt::printStatus(c.info, c.jac);
        // Must stop the test on a mismatch, because the next line indexes the first entry.
        ASSERT_EQ(static_cast<int>(log.lines().size()), c.lines) << c.info;
        EXPECT_TRUE(log.lines()[0].find("Levenberg Marquardt: execution completed!") != std::string::npos);
        EXPECT_TRUE(log.contains(c.text)) << c.info;
    }
}
