#pragma once
// What the meshing stage hands the sharp driver: the settings store, a
// counted reference to the dense cloud and a copy of the cloud's camera
// list taken when the context is built.
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

struct SharpMeshingContext {
    SharpMeshingContext(const VeskCore::Settings* settings, const VeskCore::Pointer0<StereoPointCloud>& cloud)
        : settings(settings), cloud(cloud)
    {
        if (cloud)
            cameras = cloud->getCameras();
    }

    const VeskCore::Settings* settings;
    VeskCore::Pointer0<StereoPointCloud> cloud;
    StereoPointCloud::CameraList cameras;
};

} // namespace VeskBramor
