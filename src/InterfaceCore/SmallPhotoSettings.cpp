#include "InterfaceCore/SmallPhotoSettings.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Logger.h"

namespace {

bool isSmall(unsigned int largestSide)
{
    return largestSide > 0 && largestSide <= SmallPhotoSettings::kLargestSide;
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

bool SmallPhotoSettings::adaptSurface(SettingsQt& settings, unsigned int largestSide)
{
    if (!isSmall(largestSide))
        return false;
    settings.setValue("Surface", "UsePhotoconsistency", true);
    settings.setValue("Surface", "PCMaxResolutionPercent", 100);
    VeskCore::logLine("The photographs' long side is ", largestSide,
                      " pixels: the mesh is refined photoconsistently at their full resolution");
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
