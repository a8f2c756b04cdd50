#pragma once
// Reading an orientation run's result folder: the photographs' folder with
// an export folder of per-camera parameter files, a sparse cloud as ASCII
// PLY and a visibility text file.
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace OrientationResultFolder {

using Cameras = std::vector<VeskCore::Pointer0<DozuViD::Camera>>;

// One camera per photograph of the folder that has its parameter file in
// the export folder; logs the loader error when fewer than 3 have one.
Cameras loadCamerasFromFolder(const std::string& folder, const std::string& exportFolder);
// Null when the file cannot be read.
VeskCore::Pointer0<DozuViD::PointCloud> importSparsePointCloud(const std::string& path);
// The current visibility form, then the older one. False, with a warning
// and nothing invented, when neither can be read.
bool loadPointVisibility(const std::string& path, const VeskCore::Pointer0<DozuViD::PointCloud>& cloud,
                         const Cameras& cameras);

} // namespace OrientationResultFolder
