/*
 * Maps each observation's camera to its index in the given list; resolve again when the list
 * changes, since stored indices do not follow it.
 */
#include "DozuViD/Clusterization/PointConstraint.h"

#include <map>

#include "DozuViD/Camera.h"

namespace DozuViD {

void PointConstraint::resolveCameraIndices(const std::vector<VeskCore::Pointer0<Camera>>& cameras)
{
    std::map<const Camera*, std::int32_t> position;
    // A camera listed twice keeps its first position.
    for (std::size_t i = 0; i < cameras.size(); ++i)
        position.emplace(cameras[i].get(), static_cast<std::int32_t>(i));
    for (PointConstraintObservation& o : observations) {
        const auto it = position.find(o.camera.get());
        o.cameraIndex = (o.camera && it != position.end()) ? it->second : -1;
    }
}

} // namespace DozuViD
