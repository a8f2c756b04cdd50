/*
 * Tests the refinement settings one after another and returns a message for the first that breaks
 * its rule, so a second bad setting shows only once the first is cured.
 */
#include "VeskBramor/RefinementOptions.h"

namespace VeskBramor {

std::string RefinementOptions::check() const
{
    if (remesherType < 0 || remesherType > 2)
        return "the remesher type must be 0, 1 or 2 (is " + std::to_string(remesherType) + ")";
    if (maxIterations < 1)
        return "at least one refinement iteration is needed (is " + std::to_string(maxIterations) + ")";
    if (neighbours < 1)
        return "at least one neighbour photograph is needed (is " + std::to_string(neighbours) + ")";
    if (gradientWindowSize < 0 || meanWindowSize < 0 || blurWindowSize < 0)
        return "a window size is negative";
    // The negated comparison also turns away NaN. With remesherType 0 the area is not looked at.
    if (remesherType != 0 && !(targetReprojectionArea > 0.0))
        return "the target reprojection area must be positive (is " + std::to_string(targetReprojectionArea) + ")";
    if (convergenceThreshold < 0.0)
        return "the convergence threshold is negative (is " + std::to_string(convergenceThreshold) + ")";
    // Momentum stays below 1, so that the share carried from move to move shrinks.
    if (!(momentum >= 0.0 && momentum <= 0.95))
        return "the momentum must be between 0 and 0.95 (is " + std::to_string(momentum) + ")";
    return {};
}

} // namespace VeskBramor
