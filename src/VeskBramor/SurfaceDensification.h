#pragma once
// New points sampled on a surface reconstructed from a point set: the
// surface is cleaned of long triangles and densified by splitting edges;
// the vertices the densifier creates are the new points.
#include <functional>
#include <vector>

#include <Eigen/Core>

#include "VeskCore/memory/Pointer0.h"
#include "edge-preserving-meshing/ReconstructorParameters.h"

namespace DozuViD {
class Camera;
}
namespace VeskQuillon {
class Reconstructor;
}

namespace VeskBramor {

// Up to pointsToAdd new points (3 x K) on the surface the reconstructor has
// extracted; 3 x 0 when none.
Eigen::MatrixXd densifyExtractedSurface(const VeskQuillon::Reconstructor& reconstructor, int pointsToAdd);

struct VolumePoint;

// The parameters of multi-view stereo's reconstructions (outlier removal
// and densification): verbosity 1, visibility weight 1 and the edge-ratio
// quality step with weight 0.2.
VeskQuillon::ReconstructorParameters stereoReconstructorParameters();

// Multi-view stereo's densification: reconstructs the surface of the points
// (camera index = position in `cameras`, weight = score x confidence when
// that is positive), smooths it, splits its edges down to `spacing` and
// appends, in the surface's vertex order, every new vertex within
// 10 x spacing of its nearest point (not a halo copy) that one of that
// point's cameras sees; new points have confidence 0 and no cameras. Nothing
// is added when the surface has 10 x N vertices or more. progress is called
// as the work moves on (at most kDensificationProgressCalls + cameras
// times).
constexpr int kDensificationProgressCalls = 30;
void densifyStereoPoints(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras,
                         std::vector<VolumePoint>& points, float spacing,
                         const std::function<void()>& progress = {});

} // namespace VeskBramor
