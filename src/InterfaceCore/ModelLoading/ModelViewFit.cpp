/*
 * Derives scale and shift from a bounding box in one stateless step.
 */
#include "InterfaceCore/ModelLoading/ModelViewFit.h"

#include <cmath>

ModelViewFit ModelViewFit::compute(const Eigen::Vector3d& low, const Eigen::Vector3d& high, double gridSize, bool yUp,
                                   const Eigen::Quaterniond& rotation)
{
    ModelViewFit fit;
    const double extent = (high - low).maxCoeff();
    fit.scale = gridSize / (extent > 0.0 && std::isfinite(extent) ? extent : 1.0);
    Eigen::Vector3d v = -(low + high) * 0.5;
    const int up = yUp ? 1 : 2;
    v(up) = -low(up);
    // Box (0,0,0) to (4,2,1), grid 10, Z up, no rotation: scale 2.5, translation (-5, -2.5, 0).
    fit.translation = rotation * (fit.scale * v);
    return fit;
}
