#pragma once
// Closes holes of a triangle mesh with triangles between the existing
// boundary vertices, in place, never adding vertices. The boundary loops
// are found once, at construction (after collecting garbage and deleting
// the faces around vertices where several loops meet); each hole is then
// filled greedily by ears, the flattest continuation first. On request a
// filling whose large triangles cut through the rest of the mesh is taken
// back.
#include <cstdint>
#include <memory>

#include <Eigen/Core>

namespace VeskCore {

class Mesh;

class MeshHoleFillerEx {
public:
    using IndexMatrix = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;

    // The mesh must outlive the filler; it keeps the vertex and face normals
    // the filler requests.
    explicit MeshHoleFillerEx(Mesh& mesh);
    ~MeshHoleFillerEx();
    MeshHoleFillerEx(const MeshHoleFillerEx&) = delete;
    MeshHoleFillerEx& operator=(const MeshHoleFillerEx&) = delete;

    int getNumberOfHoles() const;
    int numberOfHoles() const { return getNumberOfHoles(); }

    // The loop's boundary vertices in walking order (one column); empty,
    // with the check "invalid input", for an index out of range or a loop
    // whose start edge is no longer on a boundary.
    Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> getHoleBoundary(int index) const;
    Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> holeVertices(int index) const { return getHoleBoundary(index); }

    // Fills one loop in place; the new triangles, one column (R, Q, P) per
    // face in creation order, or an empty matrix. With
    // `avoidSelfIntersections` a filling whose large triangles intersect the
    // rest of the mesh is removed again and the result is empty. `failed`,
    // when given, is set to whether nothing was produced.
    IndexMatrix fillHole(int index, bool avoidSelfIntersections, bool* failed = nullptr);
    // The same, `failed` set to 1 when nothing was produced, else 0.
    IndexMatrix fillHole(int index, bool avoidSelfIntersections, int* failed);

    // Every loop in list order, the matrices one after another;
    // `unfilledCount` counts the holes that produced no triangle.
    IndexMatrix fillAllHoles(bool avoidSelfIntersections, int* unfilledCount = nullptr);

    // The filler's state, defined in the implementation.
    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace VeskCore
