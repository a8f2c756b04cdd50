#pragma once
// A control point: name, known position, its measurements in photographs
// (pixels of the photograph as taken) and the robust threshold of those
// measurements in pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "DozuViD/Camera.h"
#include "VeskCore/memory/Pointer0.h"

namespace DozuViD {

struct PointConstraintObservation {
    VeskCore::Pointer0<Camera> camera;
    // Position of the camera in the caller's camera lists; negative: none.
    std::int32_t cameraIndex = -1;
    double x = 0.0;
    double y = 0.0;
};

struct PointConstraint {
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::vector<PointConstraintObservation> observations;
    double threshold = 1.0;

    // cameraIndex of every observation from the position of its camera in
    // the list; -1 for a camera that is not listed.
    void resolveCameraIndices(const std::vector<VeskCore::Pointer0<Camera>>& cameras);
};

} // namespace DozuViD
