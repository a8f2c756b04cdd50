#include "VeskBramor/MeshOptions.h"

namespace VeskBramor {

std::string MeshOptions::check() const
{
    if (octreeDepth < 1)
        return "the octree depth must be positive (is " + std::to_string(octreeDepth) + ")";
    if (pointWeight < 0.0)
        return "the point weight is negative (is " + std::to_string(pointWeight) + ")";
    if (depthTrim < 0.0)
        return "the trim depth is negative (is " + std::to_string(depthTrim) + ")";
    if (refine) {
        const std::string refinementProblem = refinement.check();
        if (!refinementProblem.empty())
            return "refinement: " + refinementProblem;
    }
    return {};
}

} // namespace VeskBramor
