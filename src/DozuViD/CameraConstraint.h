#pragma once
// A known camera position, for georeferencing a reconstruction.
#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

struct CameraConstraint {
    VeskCore::Pointer0<Camera> camera;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace DozuViD
