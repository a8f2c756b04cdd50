#pragma once
// Feature-preserving smoothing of a triangle mesh in place: face normals are
// filtered with weights falling off with the distance between face
// centroids and with the difference between normals, then the vertices move
// so that the faces follow the filtered normals.
#include <cstdint>

namespace VeskCore {

class Mesh;

class MeshBilateralFilter {
public:
    explicit MeshBilateralFilter(Mesh& mesh);

    // `iterations` passes of `normalIterations` normal filterings followed by
    // `vertexIterations` vertex updates. `neighbourhood` 1 filters over the
    // faces sharing an edge, any other value over the faces sharing a
    // vertex; `sigma` is the range width for normal differences. Logs
    // "Iteration : i / iterations" once per pass. The mesh is garbage
    // collected first and keeps face and vertex normals.
    void apply(std::int32_t iterations, std::int32_t normalIterations, std::int32_t vertexIterations,
               std::int32_t neighbourhood, float sigma);

    void setSigma(float sigma) { mSigmaNormal2 = sigma * sigma; }

private:
    Mesh* mMesh;
    float mSigmaCentroid2;
    float mSigmaNormal2;
};

} // namespace VeskCore

using VeskCore::MeshBilateralFilter;
