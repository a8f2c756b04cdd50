#pragma once
// Settings the application derives from the photographs' size for the
// dense, meshing and texturing phases. Photographs of at most kLargestSide
// pixels on their long side carry little detail per pixel and cost little
// to process: the depth maps are computed at their full resolution from at
// least kNeighbourCameras neighbours each, the mesh is trimmed at least at
// the octree's last level but one (at most at kTrimDepth, the finest level
// their samples support), refined photoconsistently at their full
// resolution with triangles of at most kTriangleArea pixels, each level
// until its photometric energy falls by less than kConvergenceThreshold
// over a few iterations (at most kRefinementIterations at the first level,
// half as many at the next), and textured from their full resolution.
// Larger photographs keep the settings as they are.
#include <vector>

#include "VeskCore/memory/Pointer0.h"

class SettingsQt;

namespace DozuViD {
class Camera;
}

class SmallPhotoSettings {
public:
    static constexpr unsigned int kLargestSide = 1024;
    static constexpr int kRefinementIterations = 200;
    static constexpr double kConvergenceThreshold = 0.01;
    static constexpr int kNeighbourCameras = 5;
    static constexpr int kTrimDepth = 7;
    static constexpr double kTriangleArea = 14.0;

    // The longest image side of the cameras (0 without any).
    static unsigned int largestSide(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras);
    // The Stereo group's working resolution; returns whether anything changed.
    static bool adaptStereo(SettingsQt& settings, unsigned int largestSide);
    // The Surface group's refinement; returns whether anything changed.
    static bool adaptSurface(SettingsQt& settings, unsigned int largestSide);
    // The Texture group's photo resolution; returns whether anything changed.
    static bool adaptTexture(SettingsQt& settings, unsigned int largestSide);
};
