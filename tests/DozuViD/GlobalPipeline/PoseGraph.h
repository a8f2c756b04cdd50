#pragma once
// Pose graphs with known truth for the global orientation tests: views with
// random world-to-camera rotations and centres, each joined to its next
// views along a ring and to a few random ones, with relative poses that are
// exact, noisy or wrong.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "DozuViD/GlobalPipeline/RelativePose.h"

namespace GlobalTest {

struct PoseGraphOptions {
    std::uint32_t seed = 1;
    int views = 30;
    int ringNeighbours = 3; // pairs (v, v + 1 .. v + ringNeighbours)
    int randomPairs = 1;    // further pairs per view to random views
    double rotationNoiseDegrees = 0.0; // rms angle of the relative rotations' noise
    double rotationOutliers = 0.0;     // share of pairs with a random rotation
    double directionOutliers = 0.0;    // share of pairs with a random direction
    // Weights (inlier counts): uniform in [50, 500), a wrong rotation's in
    // [outlierWeight / 2, outlierWeight) (wrong pairs keep fewer inliers).
    double outlierWeight = 500.0;
    double sceneSize = 10.0;           // centres uniform in a cube of this side
};

struct PoseGraph {
    DozuViD::Rotations rotations; // truth
    DozuViD::Positions centres;   // truth
    DozuViD::RelativePoses pairs;
    std::vector<bool> wrongRotation;
    std::vector<bool> wrongDirection;
};

PoseGraph makePoseGraph(const PoseGraphOptions& options);

// Median and largest angle in degrees between the estimated and the true
// rotations after the best common world rotation.
struct RotationErrors {
    double median = 0.0;
    double max = 0.0;
    int beyond5 = 0; // views more than 5 degrees off
};
RotationErrors rotationErrors(const DozuViD::Rotations& estimated, const DozuViD::Rotations& truth);

// Median and largest distance of the estimated centres from the true ones
// after the best similarity, relative to the scene size (largest distance
// between true centres).
struct CentreErrors {
    double median = 0.0;
    double max = 0.0;
};
CentreErrors centreErrors(const DozuViD::Positions& estimated, const DozuViD::Positions& truth);

} // namespace GlobalTest
