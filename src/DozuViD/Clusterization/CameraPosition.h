#pragma once
// A known position of one camera, as a constraint of the project's world.
#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

struct CameraPosition {
    VeskCore::Pointer0<Camera> camera;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// The name the engine's world transforms use.
using CameraConstraint = CameraPosition;

} // namespace DozuViD
