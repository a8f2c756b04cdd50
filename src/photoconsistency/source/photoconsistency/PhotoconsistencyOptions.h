#pragma once
// What one photoconsistency refinement is asked to do; the caller fills it
// from the Surface settings, the refiner copies it at construction.
#include <cstdint>
#include <string>

struct PhotoconsistencyOptions {
    float gradientStep = 0.1f;
    std::int32_t forceScore = 0;
    float ratioElasticity = 0.9f;
    float weightRegularity = 0.2f;
    float varianceThreshold = 0.0001f;
    float maxSimilarityError = 0.2f;
    float minPairAngle = 1.0f;
    float maxPairAngle = 160.0f;
    float maxViewAngle = 80.0f;
    std::int32_t numberOfNeighbors = 5;
    std::int32_t maxClusterSize = 5;
    std::int32_t gradientWindowSize = 5;
    std::int32_t meanWindowSize = 7;
    std::int32_t blurWindowSize = 0;
    std::int32_t maxResolution = 0;
    std::int32_t maxIterations = 45;
    // A run ends before maxIterations once the photometric energy of the
    // last two passes fell by less than this share over the last
    // convergenceWindow passes; 0 runs every pass.
    float convergenceThreshold = 0.0f;
    std::int32_t convergenceWindow = 4;
    // Share of the last pass's move that each pass adds to its own (a
    // heavy-ball descent, 0 to 0.95); 0 moves along each pass's gradient.
    float momentum = 0.0f;
    // With an energy (computeScore or a convergence threshold): two moves
    // that raised it, compared over the pairs' same directions, are undone
    // and the later steps are shorter (PhotoconsistencyRefiner).
    bool undoRises = false;
    std::int32_t verboseLevel = 0;
    bool symmetricPairs = true;
    bool computeScore = false;
    bool pairDebugOutput = false;
    bool clusterDebugOutput = false;
    bool stepMeshOutput = false;
    bool covisibilityNeighbors = false;
    bool alignedDeviceInfo = false;
    std::string deviceList;
    std::string debugFolder;
    std::string tempPath;
};

// The name the dense mesh's refinement uses for the same record.
using PhotoconsistencyParameters = PhotoconsistencyOptions;
