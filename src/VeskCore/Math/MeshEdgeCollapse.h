#pragma once
// Pieces the mesh decimator and the isotropic remesher share: the normal
// deviation of vertices, the reproducible shuffle, the collapse legality
// with a normal-tilt limit and the choice of a vertex's shortest legal
// collapse. Internal to the mesh modules (includes the mesh).
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "VeskCore/DataTypes/Mesh.h"

namespace VeskCore {
namespace MeshEdgeCollapse {

// Squared length below which a moved face normal counts as vanished.
constexpr float kVanishedSqrNorm = 1.1754944e-28f;

// Uniform in [0, m) from the next outputs of the generator: x is accepted
// when x / m < 4294967295 / m or 4294967295 mod m = m - 1, else redrawn.
std::uint32_t drawBelow(std::mt19937& generator, std::uint32_t m);

// Fisher-Yates: for k = 1 .. n-1 swap elements k and drawBelow(k + 1).
void shuffle(std::vector<std::uint32_t>& list, std::mt19937& generator);

// "angle" of every vertex: the largest acos(n_v . n_u) over its neighbours
// u, with the unit vertex normals; 0 without neighbours (a NaN from
// rounding never raises it).
void computeNormalDeviation(Mesh& mesh, OpenMesh::VPropHandleT<float> angle);

// OpenMesh accepts collapsing `h` (its from-vertex into its to-vertex) and,
// with `checkTilt`, no face around either end tilts by more than
// `maxDeviation` radians (faces that vanish are ignored).
bool isCollapseLegal(Mesh& mesh, Mesh::HalfedgeHandle h, bool checkTilt, float maxDeviation);

// The outgoing halfedge of v along its shortest edge whose collapse is
// legal, walking from v's stored halfedge in OpenMesh's order (a later edge
// wins only when strictly shorter); invalid when there is none.
Mesh::HalfedgeHandle shortestLegalCollapse(Mesh& mesh, Mesh::VertexHandle v, bool checkTilt, float maxDeviation);

// The vertices still marked in `candidate` with their "angle", in index
// order, sorted by ascending angle (ties in index order, so the result is
// the same with every standard library).
std::vector<std::pair<std::uint32_t, float>> sortedCandidates(const Mesh& mesh, OpenMesh::VPropHandleT<bool> candidate,
                                                              OpenMesh::VPropHandleT<float> angle);

// Vertices whose stored outgoing halfedge exists and has a face.
inline bool isInterior(const Mesh& mesh, Mesh::VertexHandle v)
{
    return !mesh.is_boundary(v);
}

} // namespace MeshEdgeCollapse
} // namespace VeskCore
