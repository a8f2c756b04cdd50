/*
 * Checks the shared Levenberg-Marquardt logic of the optimizer base class with two small
 * subclasses instead of a real bundle adjustment. The first subclass writes the iteration count
 * and damping state directly, so the setters, stop tests and damping rules can be tried one call
 * at a time. The second supplies a linear least-squares problem small enough to recompute by hand
 * and runs the whole loop through optimize(). Its switches force each way a run can end, and its
 * counters and recorded dampings are then compared with the summary the loop leaves behind.
 */
#include "VeskSBA/LMOptimizerBase.h"

#include "support/LogCapture.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using VeskTest::LogCapture;

namespace {

// The base's state, opened to the tests; no problem behind it.
class Probe : public VeskSBA::LMOptimizerBase {
public:
    // Puts the object in the middle of a run without calling optimize(), so stop tests and damping
    // updates can be checked at exact iteration counts and damping values.
    void setState(int it, double l, double n)
    {
        iteration = it;
        lambda = l;
        nu = n;
    }
    double getNu() const { return nu; }

protected:
    // These overrides only make the class instantiable. The tests that use it never start the
    // loop, so the constant results have no influence on them.
    bool hasFreeParameters() override { return false; }
    double evaluateError() override { return 0.0; }
    void acceptTrial() override {}
    void linearize() override {}
    double gradientMaxNorm() const override { return 0.0; }
    double largestNormalDiagonal() const override { return 0.0; }
    bool solveStep(double) override { return false; }
    double stepNorm() const override { return 0.0; }
    double getParameterNorm() override { return 0.0; }
    void saveState() override {}
    void restoreState() override {}
    double applyStepAndEvaluate() override { return 0.0; }
    void logIteration(double) override {}
    void logTrial(double, double, double, bool) override {}
};

TEST(LMOptimizerBase, Defaults)
{
    Probe p;
    EXPECT_EQ(p.getMinIterations(), 10);
    EXPECT_EQ(p.getMaxIterations(), 50);
    EXPECT_EQ(p.getTau(), 1e-6);
    EXPECT_EQ(p.getLambda(), 0.0);
    EXPECT_EQ(p.getNu(), 2.0);
    EXPECT_EQ(p.getGradientThreshold(), 1e-8);
    EXPECT_EQ(p.getUpdateThreshold(), 1e-8);
    EXPECT_EQ(p.getErrorThreshold(), 1e-8);
    EXPECT_FALSE(p.isVerbose());
    EXPECT_EQ(p.getStatus(), 0);
    EXPECT_EQ(p.getIterationCount(), 0);
}

TEST(LMOptimizerBase, SetIterationsAcceptsOnlyOrderedPositiveLimits)
{
    struct Case {
        unsigned minimum, maximum;
        bool accepted;
    };
    // Equal limits pass, and so does a minimum of 0. A pair is refused when the minimum exceeds
    // the maximum (11, 10) or when the maximum is 0.
    const Case cases[] = {{10, 10, true}, {11, 10, false}, {0, 0, false}, {0, 5, true}, {3, 7, true}};
    for (const Case& c : cases) {
        Probe p;
        // 2 and 20 differ from the defaults 10 and 50, so a refused call that reset the limits to
        // defaults would be told apart from one that leaves them alone.
        p.setIterations(2, 20);
        LogCapture log;
        p.setIterations(c.minimum, c.maximum);
        if (c.accepted) {
            EXPECT_EQ(p.getMinIterations(), static_cast<int>(c.minimum));
            EXPECT_EQ(p.getMaxIterations(), static_cast<int>(c.maximum));
            EXPECT_EQ(log.count("Invalid iterations on LMOptimizer"), 0);
        } else {
            EXPECT_EQ(p.getMinIterations(), 2);
            EXPECT_EQ(p.getMaxIterations(), 20);
            EXPECT_EQ(log.count("Invalid iterations on LMOptimizer"), 1);
            EXPECT_EQ(log.count("LMOptimizerBase"), 1);
        }
    }
}

TEST(LMOptimizerBase, SetTauAndThresholds)
{
    Probe p;
    {
        LogCapture log;
        // Zero is accepted without a message. The single message counted below comes from the
        // negative value, which leaves the stored 0.0 in place.
        p.setTau(0.0);
        EXPECT_EQ(p.getTau(), 0.0);
        p.setTau(-1e-9);
        EXPECT_EQ(p.getTau(), 0.0);
        EXPECT_EQ(log.count("Tau must be positive"), 1);
    }
    {
        LogCapture log;
        // Each threshold is judged on its own: the negative gradient value is dropped and 1e-8
        // stays, while the other two are still stored.
        p.setThresholds(-1.0, 1e-6, 1e-4);
        EXPECT_EQ(log.count("Thresholds must be positive"), 1);
        EXPECT_EQ(p.getGradientThreshold(), 1e-8);
        EXPECT_EQ(p.getUpdateThreshold(), 1e-6);
        EXPECT_EQ(p.getErrorThreshold(), 1e-4);
    }
}

TEST(LMOptimizerBase, StopTestsAreGatedByMinimumIterations)
{
    Probe p;
    // Iterations 0 to 9 lie under the default minimum of 10, so even a zero gradient, step or
    // error change must not stop the run. The gate opens at exactly 10.
    for (int it = 0; it < 10; ++it) {
        p.setState(it, 0.0, 2.0);
        EXPECT_FALSE(p.isSmallGradient(0.0));
        EXPECT_FALSE(p.isSmallUpdate(0.0, 0.0));
        EXPECT_FALSE(p.isSmallErrorChange(0.0, 1.0));
    }
    p.setState(10, 0.0, 2.0);
    EXPECT_TRUE(p.isSmallGradient(0.0));
    // The comparison is strict: a gradient equal to the threshold does not count as small.
    EXPECT_FALSE(p.isSmallGradient(1e-8));
    EXPECT_TRUE(p.isSmallErrorChange(1e-9, 1.0));
    // Parameter norm 0: the limit is 1e-8 * 1e-8.
    EXPECT_TRUE(p.isSmallUpdate(0.0, 0.99e-16));
    EXPECT_FALSE(p.isSmallUpdate(0.0, 1.01e-16));
    EXPECT_FALSE(p.isMaxIterationsReached());
    p.setState(50, 0.0, 2.0);
    EXPECT_TRUE(p.isMaxIterationsReached());
    p.setState(0, 0.0, 2.0);
    // The maximum therefore stays 50. Had 0 been stored, iteration 0 would already count as the
    // limit reached.
    p.setIterations(0, 0); // rejected
    EXPECT_FALSE(p.isMaxIterationsReached());
}

TEST(LMOptimizerBase, DampingUpdates)
{
    Probe p;
    // 1e127 * 16 would be 1.6e128, so the result is cut to the cap of 1e128. The growth factor nu
    // doubles on each call even when lambda can no longer rise.
    p.setState(0, 1e127, 16.0);
    p.increaseDamping();
    EXPECT_EQ(p.getLambda(), 1e128);
    EXPECT_EQ(p.getNu(), 32.0);
    p.increaseDamping();
    EXPECT_EQ(p.getLambda(), 1e128);
    EXPECT_EQ(p.getNu(), 64.0);

    p.setState(0, 1e-11, 8.0);
    // Lowering the damping also puts nu back to 2.0, so the next series of rejections starts with
    // small increases again.
    p.decreaseDamping(0.5);
    EXPECT_EQ(p.getLambda(), 1e-12);
    EXPECT_EQ(p.getNu(), 2.0);

    p.setState(0, 10.0, 8.0);
    p.decreaseDamping(0.5);
    EXPECT_DOUBLE_EQ(p.getLambda(), 0.5);

    // After an accepted step, by its gain: a perfect prediction lowers the
    // damping a thousandfold, a half-right one keeps it, a useless one
    // doubles it; never below 1e-12.
    struct Case {
        double lambda, gain, expected;
    };
    // The expected values follow lambda * max(1e-3, 1 - (2 * gain - 1)^3). For gain 0.99 the cubed
    // term is 0.98, giving about 0.0588; for gain 1.2 the bracket is negative, so the factor 1e-3
    // applies. The last case would give 1e-13 and is lifted to 1e-12.
    const Case cases[] = {{1.0, 1.0, 1e-3}, {1.0, 1.2, 1e-3}, {1.0, 0.99, 1.0 - 0.98 * 0.98 * 0.98},
                          {1.0, 0.5, 1.0},  {1.0, 0.0, 2.0},  {1e-10, 1.0, 1e-12}};
    for (const Case& c : cases) {
        p.setState(0, c.lambda, 16.0);
        p.decreaseDampingByGain(c.gain);
        EXPECT_DOUBLE_EQ(p.getLambda(), c.expected) << "gain " << c.gain;
        EXPECT_EQ(p.getNu(), 2.0);
    }
}

// The loop on a small linear least-squares problem r = A x - b, with
// switches that make every step useless, the solver fail, or a step throw.
class LinearLoop : public VeskSBA::LMOptimizerBase {
public:
    // Four equations in two unknowns, so the error stays above zero at the minimum. From the start
    // (5, -4) the residuals are 7, -7, -11 and 10, a cost of 319.
    LinearLoop()
    {
        A.resize(4, 2);
        A << 2.0, 0.5, -1.0, 1.0, 0.3, 3.0, 1.0, -2.0;
        b = Eigen::Vector4d(1.0, -2.0, 0.5, 3.0);
        x = Eigen::Vector2d(5.0, -4.0);
    }
    // Plain sum of squares without a factor of one half. The loop and the checks both use it,
    // which allows exact comparison of costs.
    double errorAt(const Eigen::Vector2d& p) const { return (A * p - b).squaredNorm(); }

    Eigen::MatrixXd A;
    Eigen::Vector4d b;
    Eigen::Vector2d x;
    // With frozen set, a step is solved but not applied, so the error cannot fall and the step is
    // rejected. failSolve makes the solver report failure after it has recorded the damping.
    bool free = true, runnable = true, frozen = false, failSolve = false, throwInLinearize = false;
    std::vector<double> lambdas; // every damping a solve was given
    int restores = 0, linearizations = 0;

protected:
    bool canRun() override { return runnable; }
    bool hasFreeParameters() override { return free; }
    double evaluateError() override { return errorAt(x); }
    void acceptTrial() override {}
    void linearize() override
    {
        // Thrown before the counter and the matrices change. optimize() has to turn it into a
        // false return and a log message.
        if (throwInLinearize)
            throw std::runtime_error("no memory left");
        ++linearizations;
        N = A.transpose() * A;
        // The minus sign makes g point downhill, so solveStep can use it directly as the
        // right-hand side and its result is added to x.
        g = -A.transpose() * (A * x - b);
    }
    double gradientMaxNorm() const override { return g.cwiseAbs().maxCoeff(); }
    double largestNormalDiagonal() const override { return N.diagonal().maxCoeff(); }
    bool solveStep(double value) override
    {
        lambdas.push_back(value);
        // The damping is added equally to both diagonal entries, not scaled by them.
        step = (N + value * Eigen::Matrix2d::Identity()).ldlt().solve(g);
        return !failSolve;
    }
    double stepNorm() const override { return step.norm(); }
    double getParameterNorm() override { return x.norm(); }
    void saveState() override { saved = x; }
    void restoreState() override
    {
        ++restores;
        x = saved;
    }
    double applyStepAndEvaluate() override
    {
        if (!frozen)
            x += step;
        return errorAt(x);
    }
    void logIteration(double) override {}
    void logTrial(double, double, double, bool) override {}

private:
    Eigen::Matrix2d N;
    Eigen::Vector2d g, step, saved;
};

using Termination = VeskSBA::LMSummary::Termination;

TEST(LMOptimizerBase, LoopEndsAndReportsEachTermination)
{
    struct Case {
        const char* name;
        void (*setUp)(LinearLoop&);
        bool returns;
        Termination termination;
        int status;
    };
    const Case cases[] = {
        {"nothing free", [](LinearLoop& p) { p.free = false; }, true, Termination::NothingToOptimize, 2},
        {"cannot run", [](LinearLoop& p) { p.runnable = false; }, false, Termination::Failed, 0},
        {"exception", [](LinearLoop& p) { p.throwInLinearize = true; }, false, Termination::Failed, 0},
        {"small gradient",
         [](LinearLoop& p) {
             // A minimum of 1 opens the stop tests early, and the zero thresholds keep the other
             // two from ending the run first. The next two cases use the same pattern.
             p.setIterations(1, 100);
             p.setThresholds(1e-8, 0.0, 0.0);
         },
         true, Termination::SmallGradient, 2},
        {"small update",
         [](LinearLoop& p) {
             p.setIterations(1, 100);
             p.setThresholds(0.0, 1e-6, 0.0);
         },
         true, Termination::SmallUpdate, 1},
        {"small error change",
         [](LinearLoop& p) {
             p.setIterations(1, 100);
             p.setThresholds(0.0, 0.0, 1e-3);
         },
         true, Termination::SmallErrorChange, 1},
        {"iteration limit",
         [](LinearLoop& p) {
             p.setIterations(1, 3);
             p.setThresholds(0.0, 0.0, 0.0);
         },
         true, Termination::IterationLimit, 0},
        {"damping cap",
         [](LinearLoop& p) {
             // The damping starts at 1.425e-5 and its multiplier doubles with each rejection, so
             // 30 rejections bring it to 1e128, well before the limit of 500 iterations.
             p.frozen = true;
             p.setThresholds(0.0, 0.0, 0.0);
         },
         true, Termination::DampingCap, 0},
        {"solver failure",
         [](LinearLoop& p) {
             p.failSolve = true;
             p.setThresholds(0.0, 0.0, 0.0);
         },
         true, Termination::DampingCap, 0},
    };
    for (const Case& c : cases) {
        LinearLoop p;
        // Set before setUp so that a case can replace these limits with its own.
        p.setIterations(10, 500);
        c.setUp(p);
        LogCapture log;
        EXPECT_EQ(p.optimize(), c.returns) << c.name;
        const VeskSBA::LMSummary& s = p.getSummary();
        EXPECT_EQ(s.termination, c.termination) << c.name;
        EXPECT_EQ(p.getStatus(), c.status) << c.name;
        EXPECT_EQ(VeskSBA::LMSummary::statusOf(s.termination), c.status) << c.name;
        EXPECT_FALSE(s.brief().empty());
        // These runs end before the first solve. Leaving here also protects the checks below,
        // which read the first recorded damping and would fail on an empty list.
        if (c.termination == Termination::NothingToOptimize || c.termination == Termination::Failed) {
            EXPECT_EQ(s.iterations, 0) << c.name;
            EXPECT_TRUE(p.lambdas.empty()) << c.name;
            EXPECT_EQ(log.count("Optimisation stopped: no memory left"), p.throwInLinearize ? 1 : 0) << c.name;
            continue;
        }
        // The counts add up and the costs are those of the start and of the
        // state left behind.
        EXPECT_EQ(s.iterations, p.getIterationCount()) << c.name;
        // At the cap, the last rejected step ends the run inside an iteration that is not counted,
        // so there is one more step than iterations.
        const int stopsInside = c.termination == Termination::DampingCap ? 1 : 0;
        // A step found too small is solved for but never tried, so it counts as neither accepted
        // nor rejected.
        const int solvedWithoutStep = c.termination == Termination::SmallUpdate ? 1 : 0;
        EXPECT_EQ(s.acceptedSteps + s.rejectedSteps, s.iterations + stopsInside) << c.name;
        EXPECT_EQ(static_cast<int>(p.lambdas.size()), s.acceptedSteps + s.rejectedSteps + solvedWithoutStep) << c.name;
        EXPECT_EQ(s.initialCost, p.errorAt(Eigen::Vector2d(5.0, -4.0))) << c.name;
        // Recomputed from the final x, so a rejected step that was not undone would show up as a
        // different cost.
        EXPECT_EQ(s.finalCost, p.errorAt(p.x)) << c.name;
        EXPECT_EQ(s.initialLambda, p.lambdas.front()) << c.name;
        EXPECT_EQ(s.finalLambda, p.getLambda()) << c.name;
        // Default tau times the largest diagonal entry of the normal matrix: 1e-6 * 14.25 =
        // 1.425e-5.
        EXPECT_EQ(s.initialLambda, 1e-6 * (p.A.transpose() * p.A).diagonal().maxCoeff()) << c.name;
        // Linearised once at the start and once after every accepted step
        // but one the run stops on.
        const int stopsOnAccepted = c.termination == Termination::SmallErrorChange ? 1 : 0;
        // With no accepted step, as at the damping cap, this gives 1. A stop on small error change
        // skips the linearisation after its last accepted step, so the count equals the accepted
        // steps.
        EXPECT_EQ(p.linearizations, 1 + s.acceptedSteps - stopsOnAccepted) << c.name;
        if (c.termination == Termination::DampingCap) {
            EXPECT_EQ(s.acceptedSteps, 0) << c.name;
            EXPECT_EQ(s.finalCost, s.initialCost) << c.name;
            EXPECT_EQ(p.getLambda(), 1e128) << c.name;
            // A failed solve leaves nothing to restore.
            EXPECT_EQ(p.restores, p.failSolve ? 0 : s.rejectedSteps) << c.name;
            // The damping is multiplied by 2, 4, 8, ... until capped.
            for (std::size_t k = 1; k < 5; ++k)
                EXPECT_DOUBLE_EQ(p.lambdas[k] / p.lambdas[k - 1], static_cast<double>(2u << (k - 1))) << c.name;
        } else {
            EXPECT_GT(s.acceptedSteps, 0) << c.name;
            EXPECT_LT(s.finalCost, s.initialCost) << c.name;
        }
    }
}

} // namespace
