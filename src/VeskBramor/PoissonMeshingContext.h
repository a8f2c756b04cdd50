#pragma once
// What the meshing stage hands the screened Poisson driver: the settings
// store (may be absent), a counted reference to the dense cloud, held for
// the call, and the normals to take instead of the cloud's (one per main
// point), when given.
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/memory/Pointer0.h"

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

struct PoissonMeshingContext {
    PoissonMeshingContext(const VeskCore::Settings* settings, const VeskCore::Pointer0<StereoPointCloud>& cloud)
        : settings(settings), cloud(cloud)
    {
    }

    const VeskCore::Settings* settings;
    VeskCore::Pointer0<StereoPointCloud> cloud;
    const StereoPointCloud::Matrix3Xf* normals = nullptr;
};

} // namespace VeskBramor
