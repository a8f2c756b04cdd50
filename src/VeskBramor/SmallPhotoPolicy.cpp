#include "VeskBramor/SmallPhotoPolicy.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "VeskBramor/DenseCloudOptions.h"
#include "VeskBramor/MeshOptions.h"
#include "VeskBramor/TextureOptions.h"
#include "VeskCore/Logger.h"
#include "photoconsistency/PhotoconsistencyOptions.h"
#include "photoconsistency/PhotoconsistencyRefiner.h"

namespace VeskBramor {

unsigned int SmallPhotoPolicy::largestSide(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras)
{
    unsigned int largest = 0;
    for (const VeskCore::Pointer0<DozuViD::Camera>& camera : cameras)
        if (camera)
            largest = std::max({largest, camera->getWidth(), camera->getHeight()});
    return largest;
}

bool SmallPhotoPolicy::applies(unsigned int largestSide) { return largestSide > 0 && largestSide <= kLargestSide; }

bool SmallPhotoPolicy::adapt(DenseCloudOptions& options, unsigned int largestSide)
{
    if (!applies(largestSide))
        return false;
    options.maxResolutionPercent = 100;
    // Matching windows rotated and scaled into each neighbour's view, as the
    // stereo wizard's settings page sets for every project: a 7-pixel window
    // covers much of a small photograph's object, and unwarped windows lose
    // the slanted surfaces (on the sample, 6 points of coverage).
    options.steerableWindows = true;
    // Their depth maps are cheap: each compares with more neighbours, whose
    // added votes settle more of the depths.
    options.nearestCameras = std::max(options.nearestCameras, kNeighbourCameras);
    VeskCore::logLine("The photographs' long side is ", largestSide,
                      " pixels: the depth maps are computed at their full resolution from ", options.nearestCameras,
                      " neighbour photographs each");
    return true;
}

bool SmallPhotoPolicy::adapt(MeshOptions& options, unsigned int largestSide)
{
    if (!applies(largestSide))
        return false;
    RefinementOptions& refinement = options.refinement;
    options.refine = true;
    refinement.maxResolutionPercent = 100.0;
    // Each level refines until its energy settles: the most iterations are
    // only a bound, and few pixels make each iteration cheap.
    refinement.convergenceThreshold = std::max(refinement.convergenceThreshold, kConvergenceThreshold);
    // Each iteration after the first level carries on kRefinementMomentum
    // of the last one's move: on the sample, the last level settles in 51
    // iterations instead of 75, as near the true surface.
    refinement.momentum = std::max(refinement.momentum, kRefinementMomentum);
    // The most iterations follow from that rule: the passes after which a
    // pass's step, and so its move, is below that share of the first.
    refinement.maxIterations =
        std::max(refinement.maxIterations, PhotoconsistencyRefiner::passesUntilStepBelow(
                                               refinement.convergenceThreshold,
                                               PhotoconsistencyOptions().convergenceWindow));
    // Longer steps carry the surface further before its energy settles, and
    // fewer neighbours per view make each iteration cheaper (on the sample,
    // 0.2 and 3 against 0.1 and 4: 96.8 % accuracy and 89.5 % coverage
    // against 96.4 % and 88.2 %, for about a seventh more pair work).
    refinement.gradientStep = std::max(refinement.gradientStep, kGradientStep);
    // The regularity's membrane share (1 - the elasticity ratio) pulls each
    // vertex towards its neighbours' centroid, which fills concave corners:
    // on the sample, the plinth's top within 5 mm of the objects standing on
    // it is missed at 49 % with the thin plate alone against 51 % with a
    // share of 0.1 and 61 % with 0.5 (the job's coverage 90.6 % against 90.0 %).
    refinement.ratioElasticity = std::max(refinement.ratioElasticity, kRatioElasticity);
    refinement.neighbours = std::min(refinement.neighbours, kRefinementNeighbours);
    // Their objects span few pixels: smaller triangles keep their edges (on
    // the sample, 14 pixels against 20 cover 2 points more of the object).
    refinement.targetReprojectionArea = std::min(refinement.targetReprojectionArea, kTriangleArea);
    // That triangle size is chosen for them: the first level remeshes the
    // Poisson surface to it, coarser or not.
    refinement.remeshToTarget = true;
    // Their dense cloud thins out away from the object, where the surface is
    // mostly extrapolated: it is trimmed where the samples support less than
    // the octree's last level but one. Their samples support no finer level
    // than kTrimDepth, whatever the octree's depth: a deeper trim would
    // remove the surface itself.
    const double trim = std::max(0, std::min(options.octreeDepth - 1, kTrimDepth));
    options.depthTrim = std::max(options.depthTrim, trim);
    // Their clouds are thin in the gaps between parts and in concave
    // corners: an unscreened surface follows only the normals there and
    // bridges them; screened by the samples' positions it keeps them (on the
    // sample, the Poisson surface covers 64 % of the object against 41 %, the
    // refined one 89.7 % against 89.0 %).
    options.pointWeight = std::max(options.pointWeight, kPointWeight);
    // Their objects' relief spans few points: normals from the Poisson
    // stage's 100 neighbours flatten it, from the dense cloud's 30 they keep
    // it (on the sample, 90.7 % of the object covered against under 90 %).
    options.normalNeighbours = std::min(options.normalNeighbours, kNormalNeighbours);
    VeskCore::logLine("The photographs' long side is ", largestSide,
                      " pixels: the mesh is refined photoconsistently at their full resolution until its energy "
                      "falls by less than ",
                      100.0 * refinement.convergenceThreshold, " % over ", "a few iterations (at most ",
                      refinement.maxIterations, " at each level) with triangles of ", refinement.targetReprojectionArea,
                      " pixels, steps of ", refinement.gradientStep, " with a momentum of ", refinement.momentum, " and ", refinement.neighbours,
                      " neighbours per photograph, an elasticity ratio of ", refinement.ratioElasticity,
                      ", on normals from ", options.normalNeighbours, " neighbours",
                      ", screened with a point weight of ", options.pointWeight,
                      " and trimmed at depth ", options.depthTrim);
    return true;
}

bool SmallPhotoPolicy::adapt(TextureOptions& options, unsigned int largestSide)
{
    if (!applies(largestSide))
        return false;
    options.imageResolution = 1.0;
    VeskCore::logLine("The photographs' long side is ", largestSide, " pixels: the texture takes their full resolution");
    return true;
}

} // namespace VeskBramor
