/*
 * Turns the Miravel settings into detector parameters, splitting the scale levels into octaves and
 * deriving a bucket size from the image size and the keypoint limit.
 */
#include "DozuViD/MultiMatch/Vivov/VivovParameters.h"

#include <cmath>

#include "DozuViD/MiravelDefaults.h"

namespace DozuViD {

void setVivovLevels(VivovParameters& p, int levels, int perOctave)
{
    // With 10 levels and 4 per octave, 10 / 4 = 2 full octaves and 2 levels left over make 3
    // octaves, the last with 2 levels.
    if (perOctave >= 1 && perOctave < levels) {
        p.levelsPerOctave = perOctave;
        p.lastOctaveLevels = levels % perOctave;
        p.octaveCount = levels / perOctave;
        // An exact multiple has no partial octave: 8 levels at 4 give 2 octaves, the last one
        // full.
        if (p.lastOctaveLevels < 1)
            p.lastOctaveLevels = perOctave;
        else
            ++p.octaveCount;
        p.levelStep = 1.0f / static_cast<float>(perOctave);
    } else {
        // No valid split: one octave takes all levels, with a fixed step of 0.25.
        p.octaveCount = 1;
        p.levelsPerOctave = p.lastOctaveLevels = levels;
        p.levelStep = 0.25f;
    }
}

VivovParameters readVivovParameters(const VeskCore::Settings* settings, unsigned int width, unsigned int height)
{
    VivovParameters p;
    p.edgeRatio = 10.0f;
    p.contrastThreshold = 0.0001f;
    p.maxKeypoints = MiravelDefaults::getInt(settings, "MaxKeypointsPerImage");
    // Must come before the bucket size, which divides by the root of this limit.
    if (p.maxKeypoints < 1)
        p.maxKeypoints = 50000;
    setVivovLevels(p, MiravelDefaults::getInt(settings, "KeypointNumberOfLevels"),
                   MiravelDefaults::getInt(settings, "KeypointNumberOfLevelsPerOctave"));
    p.bucketSize = 0;
    if (MiravelDefaults::getBool(settings, "UseKeypointsBucketing")) {
        // Mean image side over the root of the limit, rounded: 4000 x 3000 with 50000 keypoints
        // gives 7000 / 447.2 = 15.65, so 16. Without bucketing the size stays 0.
        const double b = (static_cast<double>(width) + height) / (2.0 * std::sqrt(static_cast<double>(p.maxKeypoints)));
        p.bucketSize = static_cast<std::int32_t>(std::floor(b + 0.5));
    }
    p.maxRefineSteps = 20;
    p.inputBlur = 0.5f;
    p.kernelRadiusFactor = 2.0f;
    p.matchingBreakup = MiravelDefaults::getInt(settings, "MatchingBreakup");
    return p;
}

} // namespace DozuViD
