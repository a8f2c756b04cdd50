#pragma once
// Makes the faces of a triangle mesh even in a size measure the caller
// attaches to every face (the float face property "reprojection_size"): it
// splits edges whose faces are too large, collapses vertices whose faces are
// too small, flips edges towards valence 6 (4 at boundaries) and slides
// vertices in their tangent plane, keeping the size measure consistent with
// the geometry all along (a split halves it, the other steps redistribute it
// by face area). Small holes are filled first. Reproducible: the remesher
// owns a Mersenne Twister seeded with 210386.
#include <cstdint>
#include <random>

namespace VeskCore {

class Mesh;

class MeshIsotropicRemesher {
public:
    // With `verbose`, mesh statistics are logged after each phase.
    MeshIsotropicRemesher(Mesh& mesh, bool verbose);

    // Fills holes of fewer than `maxHoleSize` boundary vertices (at most a
    // hundredth of the vertex count, of the mesh and of the hole's connected
    // part) and splits edges whose faces are larger
    // than `targetSize`, until no such edge is left or the mesh has
    // `maxVertices` vertices.
    void subdivide(float targetSize, std::int32_t maxVertices, std::int32_t maxHoleSize);
    void splitLongEdges(float targetSize, std::int32_t maxVertices, std::int32_t maxHoleSize)
    {
        subdivide(targetSize, maxVertices, maxHoleSize);
    }

    // max(iterations, 1) rounds of splitting (above 4/3 of the target),
    // collapsing (below 4/5, never making a face above 4/3) and, with
    // `equalizeAndRelax`, valence equalisation and tangential relaxation.
    // Angles in degrees; 0 switches the feature test or the tilt limit off.
    void remesh(float targetSize, std::int32_t iterations, std::int32_t maxVertices, std::int32_t maxHoleSize,
                float featureAngle, float maxNormalDeviation, bool equalizeAndRelax);

private:
    class Run;

    Mesh* mMesh;
    std::mt19937 mGenerator;
    bool mVerbose;
    std::int32_t mMaxHoleSize;
    float mFeatureAngle;
    float mMaxNormalDeviation;
};

} // namespace VeskCore

using VeskCore::MeshIsotropicRemesher;
// The name the photometric refinement uses.
using IsotropicRemesher = VeskCore::MeshIsotropicRemesher;
