#pragma once
// New points sampled on a surface reconstructed from a point set: the
// surface is cleaned of long triangles and densified by splitting edges;
// the vertices the densifier creates are the new points.
#include <Eigen/Core>

namespace VeskQuillon {
class Reconstructor;
}

namespace VeskBramor {

// Up to pointsToAdd new points (3 x K) on the surface the reconstructor has
// extracted; 3 x 0 when none.
Eigen::MatrixXd densifyExtractedSurface(const VeskQuillon::Reconstructor& reconstructor, int pointsToAdd);

} // namespace VeskBramor
