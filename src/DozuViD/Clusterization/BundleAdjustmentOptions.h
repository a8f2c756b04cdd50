#pragma once
// What one bundle adjustment refines and how: iteration limits, fixed
// points, the robust (Huber) threshold of the observations in pixels and
// the camera parameters that move.
#include <cstdint>
#include <utility>
#include <vector>

namespace DozuViD {

struct IntrinsicsRefusal;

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
    // When no point and at most one pose is held, the principal point and
    // the lens distortion are refined only if some two optical axes are at
    // least this many degrees apart (0: whenever the views determine them).
    // Axes a few degrees apart determine the focal length only weakly; a
    // principal point or distortion refined beside it takes up the noise of
    // the observations and pulls the focal length with it.
    double minSecondaryIntrinsicsSpreadDegrees = 0.0;
    // With radial distortion to refine: the lens held, then k1 and k2, then
    // k3 are refined in turn, and a larger lens model is kept only when its
    // lower cost outweighs its added parameters (the Schwarz criterion).
    // Distortion the observations do not determine is then not fitted to
    // their noise.
    bool selectLensModel = false;
    // Per camera its image's width and height in pixels. Given, a refined
    // principal point and lens distortion of a free calibration group are
    // kept only when the observations determine them (a standard deviation
    // from the normal equations below kPrincipalPointDeviation of the image
    // side, or for a distortion term the corner displacement of its standard
    // deviation below kDistortionDeviationPixels), the principal point
    // inside the middle half of the image and at least
    // kPrincipalPointSignificance standard deviations (both coordinates
    // together) from the image centre, and the distortion's displacement
    // inside the image below kMaxDistortionDiagonal of the diagonal; what is
    // not is reset (the principal point to the image centre, distortion
    // terms to zero), held, and the adjustment run again.
    std::vector<std::pair<int, int>> imageSizes;
    // Receives the refusals of those checks when not null, and after them,
    // per free calibration group whose refined focal length has a standard
    // deviation above kFocalDeviation of its value, a note (held false).
    std::vector<IntrinsicsRefusal>* refusals = nullptr;
};

constexpr double kFocalDeviation = 0.01;

constexpr double kPrincipalPointDeviation = 0.01;
constexpr double kPrincipalPointSignificance = 3.0;
constexpr double kDistortionDeviationPixels = 1.0;
constexpr double kMaxDistortionDiagonal = 0.05;

// The spread the orientation's own adjustments ask for: the rendered facade
// walk, axes at most 4 degrees apart, ends 0.95 % short in focal length
// with principal point and distortion refined and 0.45 % with both held;
// the aerial grid at 13 degrees and every wider set keep all parameters.
constexpr double kOrientationSecondaryIntrinsicsSpreadDegrees = 10.0;

} // namespace DozuViD
