#pragma once
// What one bundle adjustment refines and how: iteration limits, fixed
// points, the robust (Huber) threshold of the observations in pixels and
// the camera parameters that move.
#include <cstdint>

namespace DozuViD {

struct BundleAdjustmentOptions {
    std::int32_t minIterations = 10;
    std::int32_t maxIterations = 200;
    // Every point, constraint points included, is held.
    bool fixAllPoints = false;
    // The points built from the constraints are held.
    bool fixConstraintPoints = true;
    // Huber threshold of every ordinary observation, in pixels.
    double robustThreshold = 1.0;
    bool multithreaded = true;
    bool adjustPositions = true;
    bool adjustRotations = true;
    bool adjustFocal = false;
    bool adjustPrincipalPoint = false;
    bool adjustRadialDistortion = false;
    bool adjustK3 = false;
    bool adjustTangentialDistortion = false;
};

} // namespace DozuViD
