#pragma once
// Removes the dense-mesh vertices that a camera seeing them projects onto a
// masked-out pixel (a zero bit of its undistorted mask), with their
// triangles, camera by camera in the mesh's camera order; each pass sees
// the mesh the passes before it left. A 50-pixel border of every image is
// never trusted to remove a vertex. Cameras without a mask take no part.
#include <cstddef>

namespace VeskBramor {
class StereoMesh;
}

namespace MaskedVertexPurge {

constexpr int kBorder = 50;

// The number of vertices removed.
std::size_t run(VeskBramor::StereoMesh& mesh);

} // namespace MaskedVertexPurge
