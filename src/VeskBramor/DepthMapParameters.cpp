/*
 * Copies the stereo settings from the keyed store into plain structs, so that later steps read
 * fields instead of looking up keys. The defaults and the reader use the same key strings, so
 * renaming a key means changing both places. The bin count is then stretched to the box sizes, and
 * a per-level subset is copied out of the finished struct. Nothing here keeps state between calls.
 */
#include "VeskBramor/DepthMapParameters.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/Settings/Settings.h"

namespace VeskBramor {

DepthMapParameters DepthMapParameters::fromSettings(const VeskCore::Settings& s)
{
    const char* st = "Stereo";
    DepthMapParameters p;
    p.windowSize = s.getInt(st, "WindowSize");
    p.numberOfBins = s.getInt(st, "NumberOfBins");
    // One label is added for unknown: the default of 5 gives 6 labels, candidates 0 to 4 and
    // unknown 5.
    p.labels = s.getInt(st, "MRFNumLabels") + 1;
    p.numberOfNearestCameras = s.getInt(st, "NumberOfNearestCameras");
    p.minResolution = s.getInt(st, "MinResolution");
    p.maxResolution = s.getInt(st, "MaxResolution");
    p.nearZuZPoints = s.getInt(st, "NearZuZPoints");
    p.nearZuZPointsBucketSize = s.getInt(st, "NearZuZPointsBucketSize");
    p.epipolarLineStep = static_cast<float>(s.getDouble(st, "EpipolarLineStep"));
    p.nearZuZRadius = static_cast<float>(s.getDouble(st, "NearZuZRadius"));
    p.nccThreshold = static_cast<float>(s.getDouble(st, "NCCThreshold"));
    p.minWindowVariance = static_cast<float>(s.getDouble(st, "MinWindowVariance"));
    p.mrfUnknownDataTerm = static_cast<float>(s.getDouble(st, "MRFUnknownDataTerm"));
    p.profilerLevel = s.getInt(st, "ProfilerLevel");
    p.verboseOutput = s.getBool(st, "VerboseOutput");
    p.mrfIterations = s.getInt(st, "MRFIterations");
    p.mrfDataTermWeight = static_cast<float>(s.getDouble(st, "MRFDataTermWeight"));
    p.mrfUnknownSmoothTerm = static_cast<float>(s.getDouble(st, "MRFUnknownSmoothTerm"));
    p.additionalPyramidLevels = s.getInt(st, "AdditionalPyramidLevels");
    p.useSteerableNCC = s.getBool(st, "UseSteerableNCC");
    // Read from another category than the rest; registerDefaults gives this key no default.
    p.tempPath = s.getString("Workspace", "TempPath");
    return p;
}

int DepthMapParameters::maxResolutionOf(unsigned int largestSide, int percent)
{
    // A percent of 0 counts as 5. A side of 6000 gives 3000 at 50 percent; at 5 percent it gives
    // 300, which the last clamp lifts to 512. The result can therefore exceed the side of a small
    // photo.
    const float p = std::min(100.0f, std::max(5.0f, static_cast<float>(percent)));
    const float side = largestSide == 0 ? 1.0f : static_cast<float>(largestSide);
    const int resolution = static_cast<int>(std::trunc(side * p / 100.0f));
    return std::min(32768, std::max(512, resolution));
}

int DepthMapParameters::adjustBins(int bins, const StereoBox& extendedBox, const StereoBox& sparseBox)
{
    // Starting at 1 keeps the bins from shrinking when the extended box is the smaller one.
    double ratio = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double sparse = sparseBox(a, 1) - sparseBox(a, 0);
        const double extended = extendedBox(a, 1) - extendedBox(a, 0);
        // The negated test also drops NaN, and a zero or inverted sparse extent never reaches the
        // division.
        if (!(sparse > 0.0) || !std::isfinite(sparse) || !std::isfinite(extended))
            continue;
        ratio = std::max(ratio, extended / sparse);
    }
    // A sparse extent of 2 and an extended one of 3 give ratio 1.5, so 512 bins become 768.
    const double scaled = std::trunc(static_cast<double>(bins) * ratio);
    // Catches zero and negative bins, and also NaN, which the negated comparison lets in here.
    if (!(scaled >= 1.0))
        return 1;
    // The limit is tested before the cast because converting a double beyond the range of int is
    // undefined. 512 bins at ratio 40 would be 20480 and are cut to 16384.
    return scaled >= kMaxBins ? kMaxBins : static_cast<int>(scaled);
}

DepthMapParameters DepthMapParameters::read(const VeskCore::Settings& settings, const StereoBox& extendedBox,
                                            const StereoBox& sparseBox)
{
    DepthMapParameters p = fromSettings(settings);
    // Scale only once: passing the result through adjustBins again would multiply the bins a
    // second time.
    p.numberOfBins = adjustBins(p.numberOfBins, extendedBox, sparseBox);
    return p;
}

void DepthMapParameters::registerDefaults(VeskCore::Settings& s)
{
    const char* st = "Stereo";
    auto setInt = [&](const char* cat, const char* key, int v) {
        if (!s.hasDefault(cat, key))
            s.setDefault(cat, key, v);
    };
    auto setDouble = [&](const char* key, double v) {
        if (!s.hasDefault(st, key))
            s.setDefault(st, key, v);
    };
    auto setBool = [&](const char* key, bool v) {
        if (!s.hasDefault(st, key))
            s.setDefault(st, key, v);
    };
    setInt(st, "WindowSize", 7);
    setInt(st, "NearZuZPoints", 3);
    setInt(st, "NearZuZPointsBucketSize", 5);
    setInt(st, "NumberOfNearestCameras", 3);
    setInt(st, "NumberOfBins", 512);
    setInt(st, "NumberOfBinsMin", 512);
    setInt(st, "MinResolution", 240);
    setInt(st, "MaxResolution", 2000);
    setInt(st, "AdditionalPyramidLevels", 0);
    setDouble("NCCThreshold", 0.5);
    setBool("UseSteerableNCC", false);
    setDouble("MRFDataTermWeight", 0.1);
    setDouble("MRFUnknownSmoothTerm", 0.1);
    setDouble("MRFUnknownDataTerm", 1.0);
    setInt(st, "MRFNumLabels", 5);
    setInt(st, "MRFIterations", 30);
    setBool("VerboseOutput", false);
    setDouble("EpipolarLineStep", 1.0);
    setDouble("NearZuZRadius", 100.0);
    setDouble("MinWindowVariance", 0.0);
    setInt(st, "ProfilerLevel", 1);
    setBool("Resume", false);
    setBool("UseMasking", true);
    setBool("UseTiles", true);
    setBool("RawOutput", false);
    setBool("VisibilityOutlierRejection", true);
    if (!s.hasDefault("Cuda", "DeviceList"))
        s.setDefault("Cuda", "DeviceList", "0 1 2 3");
}

DepthMapViewParameters DepthMapViewParameters::fromParameters(const DepthMapParameters& p)
{
    DepthMapViewParameters v;
    v.epipolarLineStep = p.epipolarLineStep;
    v.numberOfBins = p.numberOfBins;
    v.labels = p.labels;
    v.numberOfNearestCameras = p.numberOfNearestCameras;
    v.windowSize = p.windowSize;
    // The level's resolution is taken from maxResolution, so the caller sets that field in its own
    // copy before calling this.
    v.resolution = p.maxResolution;
    v.nearZuZPoints = p.nearZuZPoints;
    v.nearZuZPointsBucketSize = p.nearZuZPointsBucketSize;
    v.nearZuZRadius = p.nearZuZRadius;
    v.nccThreshold = p.nccThreshold;
    v.minWindowVariance = p.minWindowVariance;
    v.mrfUnknownDataTerm = p.mrfUnknownDataTerm;
    v.useSteerableNCC = p.useSteerableNCC;
    return v;
}

} // namespace VeskBramor
