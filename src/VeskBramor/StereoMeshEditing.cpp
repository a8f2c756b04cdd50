// Vertex removal with its undo record, restoring, cropping to a box and the
// surface area of the dense mesh.
#include "VeskBramor/StereoMesh.h"

#include <Eigen/Geometry>

#include "VeskCore/Math/AABB.h"

namespace VeskBramor {

namespace {

// Columns of m put in the order of `order` (column order[v] <- column v).
template <class M>
M reorderColumns(const M& m, const StereoMesh::IndexVector& oldToNew)
{
    // oldToNew has to be a permutation of the column indices: out starts uninitialised, and only a
    // permutation writes each of its columns exactly once. With oldToNew = (2, 0, 1), column 0 of
    // m lands in column 2.
    M out(m.rows(), m.cols());
    for (Eigen::Index v = 0; v < m.cols(); ++v)
        out.col(oldToNew(v)) = m.col(v);
    return out;
}

} // namespace

// Splits the mesh by mask, where a non-zero entry removes the vertex. Kept vertices stay in the
// mesh, while removed ones go into the returned record with the triangles that used them and both
// index maps, which is what restoreVertices() needs to undo the step.
StereoMesh::RemovedVertices StereoMesh::removeVertices(const std::vector<std::uint8_t>& mask)
{
    RemovedVertices removed;
    const Eigen::Index n = mVertices.cols();
    // An attribute takes part in the split only when it has one entry per vertex. Otherwise its
    // columns could not be matched to vertices.
    const bool colours = mColors.cols() == n;
    const bool normals = mNormals.cols() == n;
    const bool groups = mVertexGroups.size() == static_cast<std::size_t>(n);
    // Vertices beyond the end of a short mask count as kept, so an empty mask removes nothing.
    auto removedAt = [&](Eigen::Index v) { return static_cast<std::size_t>(v) < mask.size() && mask[static_cast<std::size_t>(v)] != 0; };

    Eigen::Index kept = 0;
    for (Eigen::Index v = 0; v < n; ++v)
        kept += removedAt(v) ? 0 : 1;
    removed.oldToNew.resize(n);
    removed.newToOld.resize(n);
    removed.vertices.resize(3, 0);
    removed.colors.resize(3, 0);
    removed.normals.resize(3, 0);
    removed.triangles.resize(0);

    // Nothing to remove. This test comes before the one for kept == 0 so that an empty mesh ends
    // here too. The identity maps make a later restoreVertices() leave the mesh as it is.
    if (kept == n) {
        for (Eigen::Index v = 0; v < n; ++v)
            removed.oldToNew(v) = removed.newToOld(v) = static_cast<std::uint32_t>(v);
        return removed;
    }
    // Everything goes: the arrays are swapped into the record instead of copied. The triangles
    // keep their old indices, which agree with the identity maps.
    if (kept == 0) {
        for (Eigen::Index v = 0; v < n; ++v)
            removed.oldToNew(v) = removed.newToOld(v) = static_cast<std::uint32_t>(v);
        removed.vertices.swap(mVertices);
        removed.triangles.swap(mTriangles);
        if (colours)
            removed.colors.swap(mColors);
        if (normals)
            removed.normals.swap(mNormals);
        if (groups)
            removed.vertexGroups.swap(mVertexGroups);
        mVertices.resize(3, 0);
        mTriangles.resize(0);
        mColors.resize(3, 0);
        mNormals.resize(3, 0);
        mVertexGroups.clear();
        return removed;
    }

    // Kept vertices are numbered from 0 and removed ones from kept, both in their old order. For
    // five vertices with mask 0 1 0 0 1, kept is 3, oldToNew becomes (0, 3, 1, 2, 4) and newToOld
    // becomes (0, 2, 3, 1, 4).
    Eigen::Index front = 0, back = kept;
    for (Eigen::Index v = 0; v < n; ++v) {
        const Eigen::Index to = removedAt(v) ? back++ : front++;
        removed.oldToNew(v) = static_cast<std::uint32_t>(to);
        removed.newToOld(to) = static_cast<std::uint32_t>(v);
    }
    const Eigen::Index gone = n - kept;
    {
        // After reordering, the first kept columns are the new mesh and the rest is the record.
        // Working from a separate matrix keeps the source intact while mVertices is resized.
        const Matrix3Xd all = reorderColumns(mVertices, removed.oldToNew);
        mVertices = all.leftCols(kept);
        removed.vertices = all.rightCols(gone);
    }
    if (colours) {
        const Matrix3Xb all = reorderColumns(mColors, removed.oldToNew);
        mColors = all.leftCols(kept);
        removed.colors = all.rightCols(gone);
    }
    if (normals) {
        const Matrix3Xf all = reorderColumns(mNormals, removed.oldToNew);
        mNormals = all.leftCols(kept);
        removed.normals = all.rightCols(gone);
    }
    if (groups) {
        std::vector<std::int32_t> all(static_cast<std::size_t>(n));
        for (Eigen::Index v = 0; v < n; ++v)
            all[removed.oldToNew(v)] = mVertexGroups[static_cast<std::size_t>(v)];
        mVertexGroups.assign(all.begin(), all.begin() + kept);
        removed.vertexGroups.assign(all.begin() + kept, all.end());
    }

    const IndexVector old = mTriangles;
    std::vector<std::uint32_t> keptTriangles, goneTriangles;
    for (Eigen::Index t = 0; t + 2 < old.size(); t += 3) {
        const std::uint32_t a = removed.oldToNew(old(t)), b = removed.oldToNew(old(t + 1)),
                            c = removed.oldToNew(old(t + 2));
        // Removed vertices have indices from kept upwards, so one comparison per corner tells
        // whether a triangle survives. In the example above (0, 2, 3) becomes (0, 1, 2) and stays,
        // while (0, 1, 2) becomes (0, 3, 1) and goes. Both lists hold the new numbering, which
        // restoreVertices() relies on.
        auto& target = (a < kept && b < kept && c < kept) ? keptTriangles : goneTriangles;
        target.push_back(a);
        target.push_back(b);
        target.push_back(c);
    }
    mTriangles = Eigen::Map<const IndexVector>(keptTriangles.data(), static_cast<Eigen::Index>(keptTriangles.size()));
    removed.triangles =
        Eigen::Map<const IndexVector>(goneTriangles.data(), static_cast<Eigen::Index>(goneTriangles.size()));
    return removed;
}

// Undoes removeVertices(): appends the recorded data behind the kept data, which rebuilds the
// reordered arrays, and then reverses the reordering. The mesh must still have the vertices in the
// order removeVertices() left them. Restored triangles stay at the end of the list, so triangle
// order can differ from before the removal.
void StereoMesh::restoreVertices(const RemovedVertices& removed)
{
    const Eigen::Index oldTriangles = mTriangles.size();
    mTriangles.conservativeResize(oldTriangles + removed.triangles.size());
    mTriangles.tail(removed.triangles.size()) = removed.triangles;

    // An empty record matrix means the attribute was not split, so the mesh's own array is left
    // alone.
    auto append = [](auto& m, const auto& extra) {
        if (extra.cols() == 0)
            return;
        const Eigen::Index at = m.cols();
        m.conservativeResize(Eigen::NoChange, at + extra.cols());
        m.rightCols(extra.cols()) = extra;
    };
    append(mVertices, removed.vertices);
    append(mColors, removed.colors);
    append(mNormals, removed.normals);
    mVertexGroups.insert(mVertexGroups.end(), removed.vertexGroups.begin(), removed.vertexGroups.end());
    const Eigen::Index n = mVertices.cols();
    // The maps can be indexed only if kept and removed vertices add up to their size.
    if (removed.newToOld.size() != n || removed.oldToNew.size() != n)
        return;

    for (Eigen::Index t = 0; t < mTriangles.size(); ++t)
        mTriangles(t) = removed.newToOld(mTriangles(t));
    // Old vertex v sits in column oldToNew(v), so columns are fetched through oldToNew while
    // triangle indices are translated through newToOld. The copy is needed because writing in
    // place would overwrite columns still to be read.
    auto putBack = [&](auto& m) {
        if (m.cols() != n)
            return;
        auto copy = m;
        for (Eigen::Index v = 0; v < n; ++v)
            m.col(v) = copy.col(removed.oldToNew(v));
    };
    putBack(mVertices);
    putBack(mColors);
    putBack(mNormals);
    if (mVertexGroups.size() == static_cast<std::size_t>(n)) {
        const std::vector<std::int32_t> copy = mVertexGroups;
        for (Eigen::Index v = 0; v < n; ++v)
            mVertexGroups[static_cast<std::size_t>(v)] = copy[removed.oldToNew(v)];
    }
}

// Drops vertices for good, without an undo record, by compacting all arrays in place. keep needs
// at least one entry per vertex. With keep = 1 0 1 1, newIndex becomes (0, -1, 1, 2) and triangle
// (0, 2, 3) becomes (0, 1, 2).
void StereoMesh::keepVertices(const std::vector<std::uint8_t>& keep)
{
    const Eigen::Index n = mVertices.cols();
    const bool normals = mNormals.cols() == n;
    const bool colours = mColors.cols() == n;
    const bool groups = mVertexGroups.size() == static_cast<std::size_t>(n);
    std::vector<std::int64_t> newIndex(static_cast<std::size_t>(n), -1);
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (!keep[static_cast<std::size_t>(i)])
            continue;
        // k is at most i, so this overwrites only columns that have already been read.
        mVertices.col(k) = mVertices.col(i);
        if (normals)
            mNormals.col(k) = mNormals.col(i);
        if (colours)
            mColors.col(k) = mColors.col(i);
        if (groups)
            mVertexGroups[static_cast<std::size_t>(k)] = mVertexGroups[static_cast<std::size_t>(i)];
        newIndex[static_cast<std::size_t>(i)] = k++;
    }
    Eigen::Index w = 0;
    for (Eigen::Index t = 0; t + 2 < mTriangles.size(); t += 3) {
        // All three corners are read before any is written, and w does not pass t, so the list can
        // be compacted in place. A triangle with one dropped corner is dropped whole.
        const std::int64_t a = newIndex[mTriangles(t)], b = newIndex[mTriangles(t + 1)], c = newIndex[mTriangles(t + 2)];
        if (a < 0 || b < 0 || c < 0)
            continue;
        mTriangles(w++) = static_cast<std::uint32_t>(a);
        mTriangles(w++) = static_cast<std::uint32_t>(b);
        mTriangles(w++) = static_cast<std::uint32_t>(c);
    }
    mVertices.conservativeResize(3, k);
    if (normals)
        mNormals.conservativeResize(3, k);
    if (colours)
        mColors.conservativeResize(3, k);
    if (groups)
        mVertexGroups.resize(static_cast<std::size_t>(k));
    mTriangles.conservativeResize(w);
}

// Triangles crossing the border of the box are removed rather than cut, since keepVertices() needs
// all three corners. The new edge therefore follows existing triangle edges inside the box.
void StereoMesh::cropToBox(const VeskCore::AABB& box)
{
    const Eigen::Index n = mVertices.cols();
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(n), 0);
    for (Eigen::Index i = 0; i < n; ++i)
        inside[static_cast<std::size_t>(i)] = box.contains(Eigen::Vector3d(mVertices.col(i))) ? 1 : 0;
    keepVertices(inside);
}

// The cross product of two edges is twice the triangle's area, and the half is applied once to the
// sum. Corners (0,0,0), (3,0,0) and (0,4,0) give a norm of 12 and an area of 6. A mesh without
// triangles gives 0.
double StereoMesh::computeArea() const
{
    double sum = 0;
    for (Eigen::Index t = 0; t + 2 < mTriangles.size(); t += 3) {
        const Eigen::Vector3d a = mVertices.col(mTriangles(t));
        sum += (mVertices.col(mTriangles(t + 1)) - a).cross(mVertices.col(mTriangles(t + 2)) - a).norm();
    }
    return 0.5 * sum;
}

} // namespace VeskBramor
