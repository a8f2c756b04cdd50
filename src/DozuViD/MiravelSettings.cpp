#include "DozuViD/MiravelSettings.h"

#include "VeskCore/Settings/Settings.h"

namespace DozuViD {

namespace {

enum class Kind { Int, Double, Bool };

struct Default {
    const char* key;
    Kind kind;
    double value;
};

// In the order the defaults are written.
const Default kDefaults[] = {
    {"MinimumMatches", Kind::Int, 10},
    {"MinimumTrackLength", Kind::Int, 3},
    {"FinalMinimumTrackLength", Kind::Int, 2},
    {"MaxKeypointsPerImage", Kind::Int, 15000},
    {"MultithreadANN", Kind::Bool, 1},
    {"ANNNumberOfNeighbors", Kind::Int, 8},
    {"ANNNumberOfFeatures", Kind::Int, 400},
    {"ANNApproximationThreshold", Kind::Int, 0},
    {"NumberOfMatchViews", Kind::Int, 0},
    {"UseSymmetricMatches", Kind::Bool, 1},
    {"MatchingBreakup", Kind::Int, 2},
    {"MatchingPreemptiveNeighborFeatures", Kind::Int, 8},
    {"StructSequence", Kind::Int, 0},
    {"ReprojectionThreshold", Kind::Double, 3.0},
    {"FinalMaxReprojectionError", Kind::Double, 3.0},
    {"MinBAIterations", Kind::Int, 1},
    {"MaxBAIterations", Kind::Int, 100},
    {"MaxOuterLoopBAIterations", Kind::Int, 2},
    {"LinkageMinSearchRange", Kind::Int, 1},
    {"ImportKeypointsFromTxt", Kind::Bool, 0},
    {"ForceSequentialPipeline", Kind::Bool, 1},
    {"LocalBa", Kind::Bool, 1},
    {"FinalBa", Kind::Bool, 1},
    {"FinalBa", Kind::Bool, 1}, // written twice, as it always was
    {"PointRecovery", Kind::Bool, 1},
    {"SigmaNoise", Kind::Double, 1.0},
    {"PInlier", Kind::Double, 0.8},
    {"NBucketsPerWidth", Kind::Int, 20},
    {"UseKeypointsBucketing", Kind::Bool, 0},
    {"MaxResolution", Kind::Int, 4000},
    {"GricRatio", Kind::Double, 1.02},
    {"KeypointNumberOfLevels", Kind::Int, 16},
    {"KeypointDiscriminativeThreshold", Kind::Double, 1.5},
    {"KeypointNumberOfLevelsPerOctave", Kind::Int, 4},
    {"RansacMaxIterations", Kind::Int, 1000},
    {"MinInliersRatio", Kind::Double, 0.2},
    {"NCamerasToAdjustFocalLength", Kind::Int, 15},
    {"NCamerasToAdjustRDist", Kind::Int, 10},
    {"NCamerasToAdjustTangential", Kind::Int, 20},
    {"NCamerasToAdjustPP", Kind::Int, 25},
    {"NCamerasToFixIntrinsics", Kind::Int, 20},
    {"NCamerasToPerformEuclideanUpgrade", Kind::Int, 2},
    {"ReprojectionThresholdBeforeRatio", Kind::Double, 2.0},
    {"TwoStepsReconstruction", Kind::Bool, 1},
    {"LocalBaOnAutocalibration", Kind::Bool, 0},
    {"PreferSameIntrinsicsOnTwoStepsAdjustable", Kind::Bool, 1},
    {"LoadPPMs", Kind::Bool, 0},
    {"AdjustInternalParametersOnFinalBa", Kind::Bool, 1},
    {"MaximumTracksPerCameraOnBA", Kind::Int, 500},
    {"MaximumTracksPerCameraOnBAAC", Kind::Int, 1000},
    {"BoundingBoxFromCameras", Kind::Bool, 0},
    {"GlobalReconstruction", Kind::Bool, 1},
    {"GlobalReconstructionMinCameras", Kind::Int, 15},
    {"IncrementalAfterGlobalReconstruction", Kind::Bool, 1},
    {"UseMasking", Kind::Bool, 0},
    {"ConstrainedBAEnabled", Kind::Bool, 0},
    {"ConstrainedBAMinBAIterations", Kind::Int, 10},
    {"ConstrainedBAMaxBAIterations", Kind::Int, 100},
    {"ConstrainedBAGlobalBAIterations", Kind::Int, 2},
    {"ConstrainedBAMaxTiePoints", Kind::Int, 1000},
    {"ConstrainedBAAdjustInternals", Kind::Bool, 1},
    {"ConstrainedBAAdjustRDist", Kind::Bool, 1},
    {"ConstrainedBAAdjustTangential", Kind::Bool, 0},
    {"VerboseOutput", Kind::Bool, 0},
};

} // namespace

void setDefaultMiravelSettings(VeskCore::Settings& settings)
{
    for (const Default& d : kDefaults) {
        switch (d.kind) {
        case Kind::Int:
            settings.setDefault("Miravel", d.key, static_cast<int>(d.value));
            break;
        case Kind::Double:
            settings.setDefault("Miravel", d.key, d.value);
            break;
        case Kind::Bool:
            settings.setDefault("Miravel", d.key, d.value != 0.0);
            break;
        }
    }
}

} // namespace DozuViD
