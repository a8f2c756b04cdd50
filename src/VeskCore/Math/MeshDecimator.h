#pragma once
// Lowers the vertex count of a triangle mesh by edge collapses. Each pass
// takes the flattest vertices first (smallest largest angle between a
// vertex normal and its neighbours'); the vertices of one pass lie at least
// three edges apart, and each merges into the neighbour at the end of its
// shortest edge whose collapse tilts no surrounding triangle by more than
// the deviation limit. Surviving vertices never move; boundary vertices are
// never removed. Reproducible: the decimator owns a Mersenne Twister seeded
// with 210386 whose state carries over between passes and calls.
#include <cstdint>
#include <random>

namespace VeskCore {

class Mesh;

class MeshDecimator {
public:
    explicit MeshDecimator(Mesh& mesh);

    // Collapses until the mesh has exactly `targetVertices` vertices or no
    // further collapse is possible. Angles in degrees: `candidateAngle`
    // bounds a vertex's normal deviation, `maxNormalDeviation` the tilt a
    // collapse may give a surrounding triangle.
    void apply(std::uint32_t targetVertices, float candidateAngle, float maxNormalDeviation);

    // Collapses edges no longer than `lengthFactor` times the mean edge
    // length at the start of the call, until a pass changes nothing.
    void applyByEdgeLength(float lengthFactor, float candidateAngle, float maxNormalDeviation);

    // Collapses vertices touching a face whose "reprojection_size" is at most
    // `maxReprojectionSize`, handing the removed faces' sizes to the faces
    // around, until a pass changes nothing. Leaves the vertex property
    // "reprojection_size_vertex" on the mesh.
    void applyByReprojectionSize(float maxReprojectionSize, float candidateAngle, float maxNormalDeviation);

private:
    class Run;

    Mesh* mMesh;
    std::mt19937 mGenerator;
};

} // namespace VeskCore

using VeskCore::MeshDecimator;
