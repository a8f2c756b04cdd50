#pragma once
// Options of the meshing stage that the driver decides on: the mesher, the
// octree and its trim, and the photoconsistency refinement after it.
#include <string>

#include "VeskBramor/RefinementOptions.h"

namespace VeskBramor {

struct MeshOptions {
    // The edge-preserving mesher; otherwise screened Poisson.
    bool sharp = false;
    int octreeDepth = 8;
    // Trim of the Poisson surface where the samples support less than this
    // octree level.
    double depthTrim = 4.0;
    // Screening weight of the samples' positions against the normals' fit
    // (0: unscreened, the surface follows only the normals).
    double pointWeight = 0.0;
    // Neighbours of each point's normal for the Poisson surface.
    int normalNeighbours = 100;
    bool refine = false;
    RefinementOptions refinement;

    // Empty when the options can run, else what is wrong (the refinement's
    // only when it runs).
    std::string check() const;
};

} // namespace VeskBramor
