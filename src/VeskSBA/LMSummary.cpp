/*
 * Turns the outcome of an optimisation run into a status value, a fixed name and a one-line text.
 */
#include "VeskSBA/LMSummary.h"

#include <locale>
#include <sstream>

namespace VeskSBA {

int LMSummary::statusOf(Termination termination)
{
    switch (termination) {
    case Termination::NothingToOptimize:
    case Termination::SmallGradient:
        return 2;
    case Termination::SmallUpdate:
    case Termination::SmallErrorChange:
        return 1;
    // NotRun, DampingCap, IterationLimit and Failed end here, as would a new enumerator without a
    // case.
    default:
        return 0;
    }
}

const char* LMSummary::nameOf(Termination termination)
{
    switch (termination) {
    case Termination::NotRun:
        return "not run";
    case Termination::NothingToOptimize:
        return "nothing to optimise";
    case Termination::SmallGradient:
        return "small gradient";
    case Termination::SmallUpdate:
        return "small update";
    case Termination::SmallErrorChange:
        return "small error change";
    case Termination::DampingCap:
        return "damping cap";
    case Termination::IterationLimit:
        return "iteration limit";
    case Termination::Failed:
        return "failed";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

std::string LMSummary::brief() const
{
    std::ostringstream out;
    // The classic locale keeps the decimal point and ungrouped digits whatever the global locale
    // is.
    out.imbue(std::locale::classic());
    // Two digits after the point, so a cost of 61000 prints as 6.10e+04; the integer counts stay
    // plain.
    out.precision(2);
    out << std::scientific << nameOf(termination) << " after " << iterations << " iterations (" << acceptedSteps
        << " accepted, " << rejectedSteps << " rejected";
    if (extendedSteps > 0)
        out << ", " << extendedSteps << " doublings";
    out << "), cost " << initialCost << " -> " << finalCost << ", lambda "
        << initialLambda << " -> " << finalLambda;
    return out.str();
}

} // namespace VeskSBA
