#pragma once
// What the meshing stage hands the screened Poisson driver: the settings
// store (may be absent) and a counted reference to the dense cloud, held
// for the call.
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
};

} // namespace VeskBramor
