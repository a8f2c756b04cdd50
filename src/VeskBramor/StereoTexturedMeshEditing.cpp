// Vertex removal of the textured mesh.
#include "VeskBramor/StereoTexturedMesh.h"

namespace VeskBramor {

void StereoTexturedMesh::removeVertices(const std::vector<std::uint8_t>& mask)
{
    const Eigen::Index n = mVertices.cols();
    if (static_cast<Eigen::Index>(mask.size()) != n)
        return;
    // Maps old to new vertex numbers, with -1 for a removed vertex. The mask {0, 1, 0, 0} gives
    // {0, -1, 1, 2} and kept = 3.
    std::vector<std::int64_t> newIndex(static_cast<std::size_t>(n), -1);
    Eigen::Index kept = 0;
    for (Eigen::Index v = 0; v < n; ++v)
        if (!mask[static_cast<std::size_t>(v)])
            newIndex[static_cast<std::size_t>(v)] = kept++;
    auto compact = [&](auto& m) {
        // An array that does not match the vertices, such as the empty normals between load and
        // postLink, is left alone.
        if (m.cols() != n)
            return;
        // Moving columns in place works in ascending order because a new index is never above the
        // old one, so no column is overwritten before it is read.
        for (Eigen::Index v = 0; v < n; ++v)
            if (newIndex[static_cast<std::size_t>(v)] >= 0)
                m.col(newIndex[static_cast<std::size_t>(v)]) = m.col(v);
        m.conservativeResize(Eigen::NoChange, kept);
    };
    compact(mVertices);
    compact(mNormals);
    compact(mTexCoords);
    Eigen::Index t = 0;
    const Eigen::Index corners = mTriangles.size() - mTriangles.size() % 3;
    for (Eigen::Index f = 0; f < corners; f += 3) {
        bool keep = true;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = mTriangles(f + c);
            // The range test must come before the lookup in newIndex.
            keep = keep && v < static_cast<std::uint32_t>(n) && newIndex[v] >= 0;
        }
        if (!keep)
            continue;
        for (int c = 0; c < 3; ++c)
            mTriangles(t + c) = static_cast<std::uint32_t>(newIndex[mTriangles(f + c)]);
        t += 3;
    }
    mTriangles.conservativeResize(t);
}

} // namespace VeskBramor
