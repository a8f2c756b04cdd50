#pragma once
// The tuning values of the photoconsistency refinement of a dense mesh,
// with the refinement's own defaults; the refinement driver fills them from
// the Surface settings level by level.
#include <cstdint>
#include <string>

struct PhotoconsistencyParameters {
    float gradientStep = 0.1f;
    std::int32_t reserved0 = 0;
    float ratioElasticity = 0.9f;
    float weightRegularity = 0.2f;
    float varianceThreshold = 0.0001f;
    float maxSimilarityError = 0.2f;
    float minPairAngle = 1.0f;
    float maxPairAngle = 160.0f;
    float maxViewAngle = 80.0f;
    std::int32_t numberOfNeighbors = 5;
    std::int32_t reserved1 = 5;
    std::int32_t gradientWindowSize = 5;
    std::int32_t meanWindowSize = 7;
    std::int32_t blurWindowSize = 0;
    std::int32_t maxResolution = 0;
    std::int32_t maxIterations = 45;
    std::int32_t verboseLevel = 0;
    bool symmetricPairs = true;
    bool computeScore = false;
    bool flags[5] = {false, false, false, false, false};
    std::string deviceList;
    std::string reservedText;
    std::string tempPath;
};
