/*
 * Replaces two thresholds in the settings by scaled ones while an object lives, so code that reads
 * the settings in that time gets the scaled values. The constructor remembers what it found and
 * the destructor writes that back. A second object made meanwhile on the same settings would scale
 * the already scaled values again.
 */
#include "DozuViD/ScaledReprojectionThresholds.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "DozuViD/MiravelDefaults.h"
#include "VeskCore/Settings/Settings.h"

namespace DozuViD {

namespace {

// The long side the settings' thresholds are meant for.
constexpr double kReferenceResolution = 3000.0;

} // namespace

// Sides of 4000 and 6000 give 5000, or 4500 with that cap. An empty list gives 0, which scaled()
// treats as factor 1. The entries must not be null.
double ScaledReprojectionThresholds::workingResolution(const CameraList& cameras, double maxResolution)
{
    double sum = 0.0;
    for (const auto& c : cameras)
        sum += std::max(c->getWidth(), c->getHeight());
    const double mean = cameras.empty() ? 0.0 : sum / cameras.size();
    return maxResolution > 0.0 ? std::min(maxResolution, mean) : mean;
}

// A threshold of 2 becomes 4 at 6000 pixels and stays 2 at 1500; one of 0.5 is raised to 1 at
// 3000.
double ScaledReprojectionThresholds::scaled(double threshold, double workingResolution)
{
    return std::max(1.0, threshold * std::max(1.0, workingResolution / kReferenceResolution));
}

ScaledReprojectionThresholds::ScaledReprojectionThresholds(const CameraList& cameras, VeskCore::Settings& settings)
    : mSettings(settings),
      mSetReprojection(MiravelDefaults::getDouble(&settings, "ReprojectionThreshold")),
      mSetFinalMaxReprojection(MiravelDefaults::getDouble(&settings, "FinalMaxReprojectionError"))
{
    const double E = workingResolution(cameras, MiravelDefaults::getDouble(&settings, "MaxResolution"));
    mReprojection = scaled(mSetReprojection, E);
    mFinalMaxReprojection = scaled(mSetFinalMaxReprojection, E);
    mSettings.setValue(MiravelDefaults::kCategory, "ReprojectionThreshold", mReprojection);
    mSettings.setValue(MiravelDefaults::kCategory, "FinalMaxReprojectionError", mFinalMaxReprojection);
}

ScaledReprojectionThresholds::~ScaledReprojectionThresholds()
{
    mSettings.setValue(MiravelDefaults::kCategory, "ReprojectionThreshold", mSetReprojection);
    mSettings.setValue(MiravelDefaults::kCategory, "FinalMaxReprojectionError", mSetFinalMaxReprojection);
}

} // namespace DozuViD
