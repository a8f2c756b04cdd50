#include "InterfaceCore/SmallPhotoSettings.h"

#include <algorithm>
#include <string>

#include "DozuViD/Camera.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"

namespace {

bool isSmall(unsigned int largestSide)
{
    return largestSide > 0 && largestSide <= SmallPhotoSettings::kLargestSide;
}

// Raises category/key to at least minimum (unset counts as lower); a higher
// value stays.
void raiseTo(SettingsQt& settings, const std::string& category, const std::string& key, int minimum)
{
    if (!settings.contains(category, key) || settings.getInt(category, key) < minimum)
        settings.setValue(category, key, minimum);
}
void raiseTo(SettingsQt& settings, const std::string& category, const std::string& key, double minimum)
{
    if (!settings.contains(category, key) || settings.getDouble(category, key) < minimum)
        settings.setValue(category, key, minimum);
}

// Lowers category/key to at most maximum (unset counts as higher); a lower
// value stays.
void lowerTo(SettingsQt& settings, const std::string& category, const std::string& key, double maximum)
{
    if (!settings.contains(category, key) || settings.getDouble(category, key) > maximum)
        settings.setValue(category, key, maximum);
}

} // namespace

unsigned int SmallPhotoSettings::largestSide(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras)
{
    unsigned int largest = 0;
    for (const VeskCore::Pointer0<DozuViD::Camera>& camera : cameras)
        if (camera)
            largest = std::max({largest, camera->getWidth(), camera->getHeight()});
    return largest;
}

bool SmallPhotoSettings::adaptStereo(SettingsQt& settings, unsigned int largestSide)
{
    if (!isSmall(largestSide))
        return false;
    settings.setValue("Stereo", "MaxResolutionPercent", 100);
    // Matching windows rotated and scaled into each neighbour's view, as the
    // stereo wizard's settings page sets for every project: a 7-pixel window
    // covers much of a small photograph's object, and unwarped windows lose
    // the slanted surfaces (on the sample, 6 points of coverage).
    settings.setValue("Stereo", "UseSteerableNCC", true);
    // Their depth maps are cheap: each compares with more neighbours, whose
    // added votes settle more of the depths.
    raiseTo(settings, "Stereo", "NumberOfNearestCameras", kNeighbourCameras);
    VeskCore::logLine("The photographs' long side is ", largestSide,
                      " pixels: the depth maps are computed at their full resolution from ",
                      settings.getInt("Stereo", "NumberOfNearestCameras"), " neighbour photographs each");
    return true;
}

bool SmallPhotoSettings::adaptSurface(SettingsQt& settings, unsigned int largestSide)
{
    if (!isSmall(largestSide))
        return false;
    settings.setValue("Surface", "UsePhotoconsistency", true);
    settings.setValue("Surface", "PCMaxResolutionPercent", 100);
    // Each level refines until its energy settles: the most iterations are
    // only a bound, and few pixels make each iteration cheap.
    raiseTo(settings, "Surface", "PCConvergenceThreshold", kConvergenceThreshold);
    raiseTo(settings, "Surface", "PCMaxIterations", kRefinementIterations);
    // Their objects span few pixels: smaller triangles keep their edges (on
    // the sample, 14 pixels against 20 cover 2 points more of the object).
    lowerTo(settings, "Surface", "PCTargetReprojectionArea", kTriangleArea);
    // Their dense cloud thins out away from the object, where the surface is
    // mostly extrapolated: it is trimmed where the samples support less than
    // the octree's last level but one. Their samples support no finer level
    // than kTrimDepth, whatever the octree's depth: a deeper trim would
    // remove the surface itself.
    const int depth = settings.contains("Surface", "OctreeDepth") ? settings.getInt("Surface", "OctreeDepth") : 8;
    const double trim = std::max(0, std::min(depth - 1, kTrimDepth));
    raiseTo(settings, "Surface", "DepthTrim", trim);
    VeskCore::logLine("The photographs' long side is ", largestSide,
                      " pixels: the mesh is refined photoconsistently at their full resolution until its energy "
                      "falls by less than ",
                      100.0 * settings.getDouble("Surface", "PCConvergenceThreshold"), " % over ",
                      "a few iterations (at most ", settings.getInt("Surface", "PCMaxIterations"),
                      ") with triangles of ", settings.getDouble("Surface", "PCTargetReprojectionArea"),
                      " pixels and trimmed at depth ", settings.getDouble("Surface", "DepthTrim"));
    return true;
}

bool SmallPhotoSettings::adaptTexture(SettingsQt& settings, unsigned int largestSide)
{
    if (!isSmall(largestSide))
        return false;
    settings.setValue("Texture", "ImageResolutionPercent", 1.0);
    VeskCore::logLine("The photographs' long side is ", largestSide, " pixels: the texture takes their full resolution");
    return true;
}
