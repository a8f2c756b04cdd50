#pragma once
// Subsets of the rendered object ring that self-calibration is tried on (the
// engine's orientation and the batch runner's), and what it must come near:
// the refined principal point within 2 % of the image size of the truth,
// the focal length within the subset's bound, k1 and k2 within 0.01.
#include <ostream>

#include <gtest/gtest.h>

#include "DozuViD/CameraCalibration.h"
#include "support/RenderedScene.h"

namespace VeskTest {

// Views first, first + step, ... up to last of the object ring (the plain
// or the distorted render).
struct RingSubset {
    const char* name;
    bool distorted;
    int first, last, step;
    // Largest focal length error, per cent. The eight views 00-07 span 105
    // degrees of the ring and determine the focal length to one standard
    // deviation of 7.5 px (1.05 %); the others to well under 1 %.
    double focalBound = 1.0;
};

inline const RingSubset kRingSubsets[] = {
    {"Views00To07", false, 0, 7, 1, 2.0}, {"Views00To11", false, 0, 11, 1}, {"Views08To15", false, 8, 15, 1},
    {"Views16To23", false, 16, 23, 1}, {"EveryThirdView", false, 0, 23, 3}, {"AllViews", false, 0, 23, 1},
    {"DistortedAllViews", true, 0, 23, 1},
};

// Named in the test list by its name.
inline void PrintTo(const RingSubset& subset, std::ostream* out) { *out << subset.name; }

// The calibration refined on the subset against the scene's truth.
inline void expectNearTheTruth(const RingSubset& subset, const RenderedScene& scene,
                               const DozuViD::CameraCalibration& calibration)
{
    const SceneCamera& truth = scene.cameras.front();
    const Eigen::Vector2d f = calibration.getFocals(), pp = calibration.getPrincipalPoint();
    const Eigen::VectorXd& d = calibration.getDistortion();
    EXPECT_NEAR(f(0), truth.K(0, 0), 0.01 * subset.focalBound * truth.K(0, 0));
    EXPECT_NEAR(pp(0), truth.K(0, 2), 0.02 * scene.width);
    EXPECT_NEAR(pp(1), truth.K(1, 2), 0.02 * scene.height);
    EXPECT_NEAR(d(0), truth.distortion(0), 0.01);
    EXPECT_NEAR(d(1), truth.distortion(1), 0.01);
}

} // namespace VeskTest
