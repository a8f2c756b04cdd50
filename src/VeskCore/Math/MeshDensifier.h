#pragma once
// Raises the vertex count of a triangle mesh by splitting edges at their
// midpoints, in passes over the edges that are the longest edge of every
// face they border. Existing vertices keep their indices and positions; new
// vertices are appended in split order and take the "visibility_label" of
// one end of their edge when the mesh has that vertex property.
#include <cstdint>
#include <functional>

namespace VeskCore {

class Mesh;

class MeshDensifier {
public:
    explicit MeshDensifier(Mesh& mesh);

    // Splits until the mesh has exactly `targetVertexCount` vertices or no
    // candidate edge remains. The first `targetVertexCount * factor` splits
    // of each pass go only to candidates of at least 0.95 times the mean
    // candidate length.
    void apply(std::uint32_t targetVertexCount, float factor);

    // Splits until no edge is longer than `maxEdgeLength`, the vertex count
    // reaches `maxVertexCount` or no candidate edge remains.
    void applyMaxEdgeLength(float maxEdgeLength, std::uint32_t maxVertexCount);
    // Called after every pass of applyMaxEdgeLength.
    void setPassCallback(std::function<void()> callback) { mPassCallback = std::move(callback); }

private:
    Mesh* mMesh;
    std::function<void()> mPassCallback;
};

} // namespace VeskCore

using VeskCore::MeshDensifier;
