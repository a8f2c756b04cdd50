#pragma once
// What one robust-estimation run did: why it stopped, how many hypotheses it
// scored, the best truncated cost and the final consensus size.
#include <cstdint>

namespace VeskCore {

struct MobSacSummary {
    enum class Termination {
        NotRun,          // no run yet
        InvalidInput,    // estimate's range check refused the arguments
        TooFewData,      // no more columns than the sample size
        NoIterations,    // iteration limit 0 or negative
        Converged,       // the adaptive limit was reached
        SampleBudget,    // a sample could not be drawn within the attempt budget
    };

    Termination termination = Termination::NotRun;
    std::int32_t iterations = 0;        // hypotheses scored
    std::int32_t iterationLimit = 0;    // last adaptive limit
    double bestScore = 0.0;             // truncated quadratic cost of the best hypothesis
    std::int32_t inliers = 0;           // after the final refits
    double threshold = 0.0;
};

} // namespace VeskCore
