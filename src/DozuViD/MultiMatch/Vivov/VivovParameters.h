#pragma once
// Parameters of the scale-space detector and its descriptor stage.
#include <cstdint>

namespace VeskCore {
class Settings;
}

namespace DozuViD {

struct VivovParameters {
    float inputBlur = 0.5f;
    float contrastThreshold = 0.0001f;
    float edgeRatio = 10.0f;
    float kernelRadiusFactor = 2.0f;
    float levelStep = 0.25f;
    std::int32_t levelsPerOctave = 4;
    std::int32_t octaveCount = 1;
    std::int32_t lastOctaveLevels = 4;
    std::int32_t maxKeypoints = 50000;
    std::int32_t maxRefineSteps = 20;
    std::int32_t bucketSize = 0;
    std::int32_t matchingBreakup = 2;
};

// From KeypointNumberOfLevels, KeypointNumberOfLevelsPerOctave,
// MaxKeypointsPerImage, UseKeypointsBucketing and MatchingBreakup
// (category Miravel); width and height are the camera's image size.
VivovParameters readVivovParameters(const VeskCore::Settings* settings, unsigned int width, unsigned int height);
// The octave layout for levels in total and perOctave per octave.
void setVivovLevels(VivovParameters& parameters, int levels, int perOctave);

} // namespace DozuViD
