#pragma once
// Options of the dense-cloud stage that the driver decides on before the
// engine reads the rest of its group.
#include <string>

namespace VeskBramor {

struct DenseCloudOptions {
    // Working resolution of the depth maps, percent of the photographs'.
    int maxResolutionPercent = 25;
    // Matching windows rotated and scaled into each neighbour's view.
    bool steerableWindows = false;
    // Neighbour photographs per depth map.
    int nearestCameras = 3;

    // Empty when the options can run, else what is wrong.
    std::string check() const;
};

} // namespace VeskBramor
