#pragma once
// Laplacian smoothing of a triangle mesh in place: each eligible vertex
// becomes the mean of itself and its neighbours. Boundary vertices, vertices
// on creases sharper than the angle limit and vertices next to abnormally
// large faces (perimeter above 100 times the mean) stay put.
#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace VeskCore {

class Mesh;

class MeshLaplacianFilter {
public:
    explicit MeshLaplacianFilter(Mesh& mesh);

    // `featureAngle` in degrees. Logs "Iteration : i / iterations" once per
    // iteration. The mesh is garbage collected first and keeps face and
    // vertex normals (as refreshed at the start of the last iteration).
    void apply(std::int32_t iterations, float featureAngle);
    // The same smoothing of vertices (3 x n) joined by `triangleCount`
    // triangles (three corners each) that form an oriented manifold, as the
    // halfedge mesh would hold them; without the mesh, its normals and its
    // callback. False, changing nothing, for corners out of range or
    // repeated and for any other mesh.
    static bool applyToTriangles(Eigen::MatrixXf& vertices, const std::uint32_t* triangles,
                                 std::size_t triangleCount, std::int32_t iterations, float featureAngle);
    // Called after every iteration.
    void setIterationCallback(std::function<void()> callback) { mIterationCallback = std::move(callback); }

private:
    Mesh* mMesh;
    float mMeanPerimeter;
    std::function<void()> mIterationCallback;
};

} // namespace VeskCore

using VeskCore::MeshLaplacianFilter;
