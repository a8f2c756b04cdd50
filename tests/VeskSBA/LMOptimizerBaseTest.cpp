#include "VeskSBA/LMOptimizerBase.h"

#include "support/LogCapture.h"

using VeskTest::LogCapture;

#include <gtest/gtest.h>

namespace {

class Probe : public VeskSBA::LMOptimizerBase {
public:
    bool optimize() override { return true; }
    void setState(int it, double l, double n)
    {
        iteration = it;
        lambda = l;
        nu = n;
    }
    double getNu() const { return nu; }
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
    const Case cases[] = {{10, 10, true}, {11, 10, false}, {0, 0, false}, {0, 5, true}, {3, 7, true}};
    for (const Case& c : cases) {
        Probe p;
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
        p.setTau(0.0);
        EXPECT_EQ(p.getTau(), 0.0);
        p.setTau(-1e-9);
        EXPECT_EQ(p.getTau(), 0.0);
        EXPECT_EQ(log.count("Tau must be positive"), 1);
    }
    {
        LogCapture log;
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
    for (int it = 0; it < 10; ++it) {
        p.setState(it, 0.0, 2.0);
        EXPECT_FALSE(p.isSmallGradient(0.0));
        EXPECT_FALSE(p.isSmallUpdate(0.0, 0.0));
        EXPECT_FALSE(p.isSmallErrorChange(0.0, 1.0));
    }
    p.setState(10, 0.0, 2.0);
    EXPECT_TRUE(p.isSmallGradient(0.0));
    EXPECT_FALSE(p.isSmallGradient(1e-8));
    EXPECT_TRUE(p.isSmallErrorChange(1e-9, 1.0));
    // Parameter norm 0: the limit is 1e-8 * 1e-8.
    EXPECT_TRUE(p.isSmallUpdate(0.0, 0.99e-16));
    EXPECT_FALSE(p.isSmallUpdate(0.0, 1.01e-16));
    EXPECT_FALSE(p.isMaxIterationsReached());
    p.setState(50, 0.0, 2.0);
    EXPECT_TRUE(p.isMaxIterationsReached());
    p.setState(0, 0.0, 2.0);
    p.setIterations(0, 0); // rejected
    EXPECT_FALSE(p.isMaxIterationsReached());
}

TEST(LMOptimizerBase, DampingUpdates)
{
    Probe p;
    p.setState(0, 1e127, 16.0);
    p.increaseDamping();
    EXPECT_EQ(p.getLambda(), 1e128);
    EXPECT_EQ(p.getNu(), 32.0);
    p.increaseDamping();
    EXPECT_EQ(p.getLambda(), 1e128);
    EXPECT_EQ(p.getNu(), 64.0);

    p.setState(0, 1e-11, 8.0);
    p.decreaseDamping(0.5);
    EXPECT_EQ(p.getLambda(), 1e-12);
    EXPECT_EQ(p.getNu(), 2.0);

    p.setState(0, 10.0, 8.0);
    p.decreaseDamping(0.5);
    EXPECT_DOUBLE_EQ(p.getLambda(), 0.5);
}

} // namespace
