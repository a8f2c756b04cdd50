#pragma once
// Splits MPO files into their JPEG images, written byte for byte into one
// folder as <base name>_<index>.jpg (an existing file is replaced).
#include <string>
#include <vector>

#include "InterfaceCore/ImageUtilities/FileUtilityJob.h"

namespace MpoExtraction {

// The name of image index of the file.
std::string imageName(const std::string& path, int index);

UtilityJobSummary run(const std::vector<std::string>& files, const std::string& folder,
                      VeskCore::ProgressBar* progress, const FileUtilityFlags& flags);

} // namespace MpoExtraction
