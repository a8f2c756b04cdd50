#pragma once
// The bundle adjustment of baplanarassumption: in each outer iteration a
// reproducible sample of the sparse points (a Mersenne Twister seeded with
// 0; points sharing a position count once) is held to the plane at the
// median height of the sample, each point at its own x and y, as soft
// constraints measured where its cameras observe it (in the photographs'
// raw geometry); then the constrained adjustment refines cameras,
// calibrations, distortion and points, which the next iteration starts
// from. Works on the engine objects in place; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/PointConstraint.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {
class Point;
}
namespace VeskCore {
class ProgressBar;
}

struct PlanarGroundOptions {
    std::size_t points = 4;
    std::int32_t tracksPerCamera = 10;
    double weight = 0.001;
    std::int32_t iterations = 2;
    double reprojectionThreshold = 1.0;
};

namespace PlanarGroundAdjustment {

using CameraVector = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

// Indices into `points` of at most `count` points with distinct positions.
std::vector<std::size_t> sample(const std::vector<DozuViD::Point*>& points, std::size_t count);
// The planar constraints of the selected points at height `height`.
std::vector<DozuViD::PointConstraint> constraints(const CameraVector& cameras,
                                                  const std::vector<DozuViD::Point*>& points,
                                                  const std::vector<std::size_t>& selection, double height,
                                                  double weight);
// The median height (the value at position k / 2 of the k sorted heights).
double medianHeight(const std::vector<DozuViD::Point*>& points, const std::vector<std::size_t>& selection);

// "Planar adjustment": success, or the adjustment's reason of failure;
// counts per iteration.
VeskCore::RunSummary run(const CameraVector& cameras, std::vector<DozuViD::Point*>& points,
                         const PlanarGroundOptions& options, VeskCore::ProgressBar* progress);

} // namespace PlanarGroundAdjustment
