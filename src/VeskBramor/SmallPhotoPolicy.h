#pragma once
// What the dense, meshing and texturing stages take from the photographs'
// size. Photographs of at most kLargestSide pixels on their long side carry
// little detail per pixel and cost little to process: the depth maps are
// computed at their full resolution from at least kNeighbourCameras
// neighbours each, the Poisson surface takes normals from at most
// kNormalNeighbours neighbours, the mesh is trimmed at least at the octree's last level
// but one (at most at kTrimDepth, the finest level their samples support),
// refined photoconsistently at their full resolution with triangles of at
// most kTriangleArea pixels (remeshed to that size, coarser or not), steps of at least kGradientStep and each view
// compared with at most kRefinementNeighbours others, its regularity a thin
// plate alone (kRatioElasticity, no membrane share), each level until its
// photometric energy falls by less than kConvergenceThreshold over a few
// iterations (at most the iterations after which a step is below that share
// of the first, at every level), each iteration after the first level adding
// kRefinementMomentum of the last one's move to its own, and textured from
// their full resolution. Larger photographs keep the options
// as they are. Each adaptation is logged.
#include <vector>

#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

struct DenseCloudOptions;
struct MeshOptions;
struct TextureOptions;

class SmallPhotoPolicy {
public:
    static constexpr unsigned int kLargestSide = 1024;
    static constexpr double kConvergenceThreshold = 0.01;
    static constexpr double kRefinementMomentum = 0.6;
    static constexpr double kRatioElasticity = 1.0;
    static constexpr double kGradientStep = 0.2;
    static constexpr int kRefinementNeighbours = 3;
    static constexpr int kNeighbourCameras = 5;
    static constexpr int kTrimDepth = 7;
    static constexpr double kPointWeight = 10.0;
    static constexpr int kNormalNeighbours = 30;
    static constexpr double kTriangleArea = 14.0;

    // The longest image side of the cameras (0 without any).
    static unsigned int largestSide(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras);
    // Whether photographs of that long side are adapted for.
    static bool applies(unsigned int largestSide);

    // Each returns whether it adapted the options.
    static bool adapt(DenseCloudOptions& options, unsigned int largestSide);
    static bool adapt(MeshOptions& options, unsigned int largestSide);
    static bool adapt(TextureOptions& options, unsigned int largestSide);
};

} // namespace VeskBramor
