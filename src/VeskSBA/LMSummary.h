#pragma once
// What the last optimize() of a Levenberg-Marquardt optimiser did and why it
// ended. The costs are the optimiser's own error: for the sparse optimiser
// the sum of squared weighted residuals, for the bundle optimiser the sum of
// the observations' Huber costs (both twice what Ceres reports as cost), for
// the multi-cloud registration the mean matched distance.
#include <string>

namespace VeskSBA {

struct LMSummary {
    enum class Termination {
        NotRun,            // optimize() has not been called
        NothingToOptimize, // no free parameter (status 2)
        SmallGradient,     // status 2
        SmallUpdate,       // status 1
        SmallErrorChange,  // an accepted step changed the error by less than the error threshold (status 1)
        DampingCap,        // a rejected step found the damping at its cap (status 0)
        IterationLimit,    // status 0
        Failed,            // the optimiser could not run; optimize() returned false
    };

    Termination termination = Termination::NotRun;
    // Error at the start and of the state left behind (the last accepted one).
    double initialCost = 0.0;
    double finalCost = 0.0;
    // Completed iterations (getIterationCount()); accepted and rejected trial
    // steps (a step the solver could not compute counts as rejected).
    int iterations = 0;
    int acceptedSteps = 0;
    int rejectedSteps = 0;
    // Times an accepted step was doubled along its direction.
    int extendedSteps = 0;
    // Damping of the first iteration and when the run ended.
    double initialLambda = 0.0;
    double finalLambda = 0.0;
    // Failed: what stopped it (the exception's text), when it said.
    std::string failure;

    // The base's status value for a termination: 0, 1 or 2.
    static int statusOf(Termination termination);
    static const char* nameOf(Termination termination);
    // One line, for example "small update after 12 iterations (9 accepted,
    // 3 rejected), cost 4.1e+06 -> 6.1e+04, lambda 2.3e+02 -> 1.4e-03".
    std::string brief() const;
};

} // namespace VeskSBA
