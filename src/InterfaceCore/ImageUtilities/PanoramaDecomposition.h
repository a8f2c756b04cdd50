#pragma once
// Six 90-degree perspective views (front, right, back, left, top, down) of
// each equirectangular panorama, written into one folder as
// <base name>_<view>.<extension as written>.
#include <string>
#include <vector>

#include "InterfaceCore/ImageUtilities/FileUtilityJob.h"

namespace PanoramaDecomposition {

// The file suffixes of the six views in order.
const std::vector<std::string>& viewSuffixes();
// View size of a W x H panorama: a quarter of its width, half its height.
void viewSize(unsigned int width, unsigned int height, unsigned int& viewWidth, unsigned int& viewHeight);

// An undecodable panorama or an unwritable view is reported in the
// summary and the other files go on.
UtilityJobSummary run(const std::vector<std::string>& files, const std::string& folder,
                      VeskCore::ProgressBar* progress, const FileUtilityFlags& flags, float fovDegrees = 90.0f);

} // namespace PanoramaDecomposition
