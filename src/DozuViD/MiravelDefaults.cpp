/*
 * Resolves an engine setting to text and parses it on request. The typed getters go through one
 * private lookup that tries the caller's store first and ends at the constant table below, so a
 * value has the same text form wherever it comes from. Nothing is cached here: a getter looks its
 * key up again at each call. The installer copies the same table into a store as defaults, after
 * which that store can answer for these keys itself.
 */
#include "DozuViD/MiravelDefaults.h"

#include "VeskCore/Settings/Settings.h"

namespace DozuViD {

const char* const MiravelDefaults::kCategory = "Miravel";

namespace {

// Both pointers refer to string literals, so an entry owns nothing and stays valid as long as the
// program runs.
struct Entry {
    const char* key;
    const char* value;
};

// Values stay text because the parsers and setDefault both take text. The search stops at the
// first entry with the key, so a repeated key would leave the later entry unread.
const Entry kTable[] = {
    {"GricRatio", "1.02"},
    {"ANNNumberOfFeatures", "400"},
    {"MatchingPreemptiveNeighborFeatures", "0"},
    {"ANNNumberOfNeighbors", "8"},
    {"ANNApproximationThreshold", "0"},
    {"MultithreadANN", "1"},
    {"MaxResolution", "4000"},
    // Photos with more pixels fail to decode (2^28).
    {"MaxPhotoPixels", "268435456"},
    {"UseMasking", "0"},
    {"KeypointNumberOfLevels", "16"},
    {"KeypointNumberOfLevelsPerOctave", "8"},
    {"MaxKeypointsPerImage", "15000"},
    {"UseKeypointsBucketing", "0"},
    {"MatchingBreakup", "0"},
    {"UseSymmetricMatches", "1"},
    {"KeypointDiscriminativeThreshold", "1.5"},
    {"MinimumMatches", "10"},
    {"ReprojectionThreshold", "2.0"},
    {"RansacMaxIterations", "1000"},
    {"PInlier", "0.8"},
    {"SigmaNoise", "1.0"},
    {"MinInliersRatio", "0.2"},
    {"NBucketsPerWidth", "20"},
    {"ImportKeypointsFromTxt", "0"},
    // View clustering and incremental orientation.
    {"MinimumTrackLength", "3"},
    {"ReprojectionThresholdBeforeRatio", "1.5"},
    {"MinBAIterations", "1"},
    {"MaxBAIterations", "100"},
    {"MaxOuterLoopBAIterations", "2"},
    {"LocalBa", "1"},
    {"LocalBaOnAutocalibration", "0"},
    {"MaximumTracksPerCameraOnBA", "0"},
    {"MaximumTracksPerCameraOnBAAC", "0"},
    {"NCamerasToAdjustFocalLength", "15"},
    {"NCamerasToAdjustPP", "25"},
    {"NCamerasToAdjustRDist", "10"},
    {"NCamerasToAdjustTangential", "20"},
    {"NCamerasToFixIntrinsics", "30"},
    {"NCamerasToPerformEuclideanUpgrade", "2"},
    {"AdjustInternalParametersOnFinalBa", "1"},
    {"FinalBa", "1"},
    {"FinalMinimumTrackLength", "2"},
    {"FinalMaxReprojectionError", "3.0"},
    {"PointRecovery", "1"},
    {"VerboseOutput", "0"},
    {"LinkageMinSearchRange", "1"},
    {"ForceSequentialPipeline", "1"},
    {"PreferSameIntrinsicsOnTwoStepsAdjustable", "1"},
    {"ConstrainedBAEnabled", "0"},
    {"ConstrainedBAMinBAIterations", "10"},
    {"ConstrainedBAMaxBAIterations", "100"},
    {"ConstrainedBAGlobalBAIterations", "2"},
    {"ConstrainedBAMaxTiePoints", "1000"},
    {"ConstrainedBAAdjustInternals", "1"},
    {"ConstrainedBAAdjustRDist", "1"},
    {"ConstrainedBAAdjustTangential", "0"},
    // Global orientation.
    {"GlobalReconstruction", "0"},
    {"GlobalReconstructionMinCameras", "15"},
    {"IncrementalAfterGlobalReconstruction", "0"},
    // Engine.
    {"NumberOfMatchViews", "0"},
    {"StructSequence", "0"},
    {"TwoStepsReconstruction", "1"},
    {"MinResolution", "512"},
    {"AbsoluteReprojectionThresholdBeforeRatio", "1.0"},
    {"UseUCharDescriptors", "0"},
};

// A stored value wins even when it is empty, since contains decides and not the content. With
// GricRatio neither stored nor given a default, the answer is the table's "1.02".
std::string text(const VeskCore::Settings* settings, const std::string& key)
{
    if (settings) {
        if (settings->contains(MiravelDefaults::kCategory, key))
            return settings->getString(MiravelDefaults::kCategory, key);
        if (settings->hasDefault(MiravelDefaults::kCategory, key))
            return settings->getDefaultString(MiravelDefaults::kCategory, key);
    }
    return MiravelDefaults::defaultText(key);
}

} // namespace

std::string MiravelDefaults::defaultText(const std::string& key)
{
    for (const Entry& e : kTable)
        if (key == e.key)
            return e.value;
    return std::string();
}

bool MiravelDefaults::getBool(const VeskCore::Settings* settings, const std::string& key)
{
    const std::string t = text(settings, key);
    // An unknown key gives empty text, which counts as false without reaching the parser.
    return !t.empty() && VeskCore::Settings::parseBool(t);
}

int MiravelDefaults::getInt(const VeskCore::Settings* settings, const std::string& key)
{
    return VeskCore::Settings::parseInt(text(settings, key));
}

double MiravelDefaults::getDouble(const VeskCore::Settings* settings, const std::string& key)
{
    return VeskCore::Settings::parseDouble(text(settings, key));
}

std::string MiravelDefaults::getTempPath(const VeskCore::Settings* settings)
{
    // Goes past the table: this key belongs to another category and has no fallback there.
    return settings ? settings->getString("Workspace", "TempPath") : std::string();
}

void MiravelDefaults::install(VeskCore::Settings& settings)
{
    // Defaults the store already has are left alone, so one set beforehand wins and a second call
    // changes nothing.
    for (const Entry& e : kTable)
        if (!settings.hasDefault(kCategory, e.key))
            settings.setDefault(kCategory, e.key, e.value);
}

} // namespace DozuViD
