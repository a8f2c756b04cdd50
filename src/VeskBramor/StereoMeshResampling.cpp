// Resampling of the dense mesh to a vertex count and removal of the
// vertices no camera sees.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Assert.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshDecimator.h"
#include "VeskCore/Math/MeshDensifier.h"

#include <algorithm>

namespace VeskBramor {

// Resamples the dense mesh to a vertex count and drops vertices or triangles that the cameras'
// visibility does not support. Resampling edits a working mesh and then recomputes the attributes;
// the two removals work directly on the mesh's own arrays and need visibility to exist beforehand.
// Both removals look up a vertex's cameras through its group index, and an index outside the group
// list counts as seen by no camera.
void StereoMesh::resample(std::uint32_t targetVertexCount, float angle, bool recomputeVisibility,
                          bool recomputeColorsFlag)
{
    // An angle of 200 becomes 180 and -5 becomes 0; with this argument order a NaN also ends up as
    // 0.
    angle = std::min(180.0f, std::max(0.0f, angle));
    changeWorkingMesh([&](VeskCore::Mesh& mesh) {
        // A target equal to the present count goes to the densifier, and only the decimator uses
        // the angle.
        if (targetVertexCount < mesh.n_vertices())
            MeshDecimator(mesh).apply(targetVertexCount, angle, 60.0f);
        else
            MeshDensifier(mesh).apply(targetVertexCount, 0.05f);
    });
    recomputeAttributes(recomputeVisibility, recomputeColorsFlag, false);
}

void StereoMesh::removeInvisiblePoints()
{
    VESK_CHECK(hasVisibility(), , "Trying to call the method on a mesh without a valid visibility");
    const Eigen::Index n = mVertices.cols();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(n), 0);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::int32_t g = mVertexGroups[static_cast<std::size_t>(i)];
        seen[static_cast<std::size_t>(i)] = g >= 0 && static_cast<std::size_t>(g) < mVisibilityGroups.size() &&
                                            !mVisibilityGroups[static_cast<std::size_t>(g)].empty();
    }
    keepVertices(seen);
}

// Keeps a triangle only if one single camera sees all three corners. Overlap in pairs is not
// enough: corners seen by {1,2}, {2,3} and {1,3} lose their triangle.
std::uint32_t StereoMesh::removeTrianglesWithoutCommonCamera()
{
    VESK_CHECK(hasVisibility(), 0, "Trying to call the method on a mesh without a valid visibility");
    const Eigen::Index n = mVertices.cols();
    // Gives groupOf an empty group that outlives the call, so it can return a reference for
    // vertices without one.
    static const VisibilityGroup none;
    auto groupOf = [&](std::uint32_t v) -> const VisibilityGroup& {
        if (v >= static_cast<std::uint32_t>(n) || v >= mVertexGroups.size())
            return none;
        const std::int32_t g = mVertexGroups[v];
        return g >= 0 && static_cast<std::size_t>(g) < mVisibilityGroups.size()
                   ? mVisibilityGroups[static_cast<std::size_t>(g)]
                   : none;
    };
    Eigen::Index w = 0;
    std::uint32_t removed = 0;
    for (Eigen::Index t = 0; t + 2 < mTriangles.size(); t += 3) {
        const VisibilityGroup& a = groupOf(mTriangles(t));
        const VisibilityGroup& b = groupOf(mTriangles(t + 1));
        const VisibilityGroup& c = groupOf(mTriangles(t + 2));
        const bool shared = std::any_of(a.begin(), a.end(), [&](std::uint16_t camera) {
            return std::find(b.begin(), b.end(), camera) != b.end() && std::find(c.begin(), c.end(), camera) != c.end();
        });
        if (!shared) {
            ++removed;
            continue;
        }
        for (int k = 0; k < 3; ++k)
            mTriangles(w++) = mTriangles(t + k);
    }
    mTriangles.conservativeResize(w);
    // Every vertex starts as unused, so vertices that were in no triangle before the call go too.
    std::vector<std::uint8_t> unused(static_cast<std::size_t>(n), 1);
    for (Eigen::Index i = 0; i < w; ++i)
        unused[mTriangles(i)] = 0;
    removeVertices(unused);
    return removed;
}

} // namespace VeskBramor
