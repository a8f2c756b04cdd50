/*
 * Checks the ranges of the dense-cloud options and reports only the first failure, resolution
 * before neighbour count; steerableWindows needs no check.
 */
#include "VeskBramor/DenseCloudOptions.h"

namespace VeskBramor {

std::string DenseCloudOptions::check() const
{
    if (maxResolutionPercent < 1 || maxResolutionPercent > 100)
        return "the working resolution must be 1 to 100 % (is " + std::to_string(maxResolutionPercent) + ")";
    if (nearestCameras < 1)
        return "at least one neighbour photograph is needed (is " + std::to_string(nearestCameras) + ")";
    return {};
}

} // namespace VeskBramor
