#pragma once
// Settings of a depth-map phase, read once from the settings store, and the
// per-level subset handed to the MRF data computation of one view.
#include <string>

#include <Eigen/Core>

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

// A box as two columns: minimum corner, maximum corner.
using StereoBox = Eigen::Matrix<double, 3, 2>;

struct DepthMapParameters {
    float epipolarLineStep = 1.0f;
    int numberOfBins = 512;
    int labels = 6;                  // MRFNumLabels + 1; the last one is unknown
    int numberOfNearestCameras = 3;
    int windowSize = 7;
    int minResolution = 240;
    int maxResolution = 2000;        // 0: none; a worker's copy holds its working resolution
    int nearZuZPoints = 3;
    int nearZuZPointsBucketSize = 5;
    float nearZuZRadius = 100.0f;
    float nccThreshold = 0.5f;
    float minWindowVariance = 0.0f;
    float mrfUnknownDataTerm = 1.0f;
    int profilerLevel = 1;
    bool verboseOutput = false;
    int mrfIterations = 30;
    float mrfDataTermWeight = 0.1f;
    float mrfUnknownSmoothTerm = 0.1f;
    int additionalPyramidLevels = 0; // a worker's copy holds the levels it uses
    bool useSteerableNCC = false;
    std::string tempPath;

    // Largest bin count of a view.
    static constexpr int kMaxBins = 16384;

    // Every field from its key (the bins not yet adjusted).
    static DepthMapParameters fromSettings(const VeskCore::Settings& settings);
    // The bins scaled by how much wider the extended box is than the sparse
    // one along its widest-growing axis (at least 1), at most kMaxBins. An
    // axis along which the sparse box has no extent does not take part; the
    // result is at least 1.
    static int adjustBins(int bins, const StereoBox& extendedBox, const StereoBox& sparseBox);
    // fromSettings, then adjustBins with the two boxes.
    static DepthMapParameters read(const VeskCore::Settings& settings, const StereoBox& extendedBox,
                                   const StereoBox& sparseBox);
    // The working resolution the application runs the stage at: `percent`
    // (clamped to 5..100) of the largest photo side (1 when there are no
    // photos), truncated in single precision, clamped to 512..32768.
    static int maxResolutionOf(unsigned int largestSide, int percent);
    // Gives every key the stereo stage reads its default where the store has
    // none yet (existing defaults are kept).
    static void registerDefaults(VeskCore::Settings& settings);
};

// What one pyramid level of the MRF data computation needs.
struct DepthMapViewParameters {
    float epipolarLineStep = 1.0f;
    int numberOfBins = 512;
    int labels = 6;
    int numberOfNearestCameras = 3;
    int windowSize = 7;
    int resolution = 2000; // the working resolution of the level
    int nearZuZPoints = 3;
    int nearZuZPointsBucketSize = 5;
    float nearZuZRadius = 100.0f;
    float nccThreshold = 0.5f;
    float minWindowVariance = 0.0f;
    float mrfUnknownDataTerm = 1.0f;
    bool useSteerableNCC = false;

    static DepthMapViewParameters fromParameters(const DepthMapParameters& p);
};

} // namespace VeskBramor
