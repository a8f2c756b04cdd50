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
    M out(m.rows(), m.cols());
    for (Eigen::Index v = 0; v < m.cols(); ++v)
        out.col(oldToNew(v)) = m.col(v);
    return out;
}

} // namespace

StereoMesh::RemovedVertices StereoMesh::removeVertices(const std::vector<std::uint8_t>& mask)
{
    RemovedVertices removed;
    const Eigen::Index n = mVertices.cols();
    const bool colours = mColors.cols() == n;
    const bool normals = mNormals.cols() == n;
    const bool groups = mVertexGroups.size() == static_cast<std::size_t>(n);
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

    if (kept == n) {
        for (Eigen::Index v = 0; v < n; ++v)
            removed.oldToNew(v) = removed.newToOld(v) = static_cast<std::uint32_t>(v);
        return removed;
    }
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

    Eigen::Index front = 0, back = kept;
    for (Eigen::Index v = 0; v < n; ++v) {
        const Eigen::Index to = removedAt(v) ? back++ : front++;
        removed.oldToNew(v) = static_cast<std::uint32_t>(to);
        removed.newToOld(to) = static_cast<std::uint32_t>(v);
    }
    const Eigen::Index gone = n - kept;
    {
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

void StereoMesh::restoreVertices(const RemovedVertices& removed)
{
    const Eigen::Index oldTriangles = mTriangles.size();
    mTriangles.conservativeResize(oldTriangles + removed.triangles.size());
    mTriangles.tail(removed.triangles.size()) = removed.triangles;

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
    if (removed.newToOld.size() != n || removed.oldToNew.size() != n)
        return;

    for (Eigen::Index t = 0; t < mTriangles.size(); ++t)
        mTriangles(t) = removed.newToOld(mTriangles(t));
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

void StereoMesh::cropToBox(const VeskCore::AABB& box)
{
    const Eigen::Index n = mVertices.cols();
    std::vector<std::uint8_t> inside(static_cast<std::size_t>(n), 0);
    for (Eigen::Index i = 0; i < n; ++i)
        inside[static_cast<std::size_t>(i)] = box.contains(Eigen::Vector3d(mVertices.col(i))) ? 1 : 0;
    keepVertices(inside);
}

namespace {

// The triangles of t to remove so that each vertex keeps one fan: at a
// vertex whose triangles fall into several groups joined through shared
// edges, every group but the largest (of the lowest triangle on a tie).
std::vector<std::uint8_t> pinchedFanTriangles(const StereoMesh::IndexVector& t, Eigen::Index vertices,
                                              const std::vector<std::uint8_t>& removed)
{
    const Eigen::Index T = t.size() / 3;
    std::vector<std::uint32_t> start(static_cast<std::size_t>(vertices) + 1, 0);
    for (Eigen::Index i = 0; i < T; ++i)
        if (!removed[static_cast<std::size_t>(i)])
            for (int k = 0; k < 3; ++k)
                ++start[t(3 * i + k) + 1];
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertices); ++v)
        start[v + 1] += start[v];
    std::vector<std::uint32_t> around(start.back());
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (Eigen::Index i = 0; i < T; ++i)
            if (!removed[static_cast<std::size_t>(i)])
                for (int k = 0; k < 3; ++k)
                    around[fill[t(3 * i + k)]++] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::uint8_t> drop(static_cast<std::size_t>(T), 0);
    std::vector<std::size_t> fan;
    std::vector<std::size_t> size;
    for (std::size_t v = 0; v < static_cast<std::size_t>(vertices); ++v) {
        const std::size_t begin = start[v], n = start[v + 1] - begin;
        if (n < 2)
            continue;
        // Union-find of the triangles around v through their other corners.
        fan.resize(n);
        for (std::size_t a = 0; a < n; ++a)
            fan[a] = a;
        const auto root = [&](std::size_t a) {
            while (fan[a] != a)
                a = fan[a] = fan[fan[a]];
            return a;
        };
        const auto corners = [&](std::size_t a, std::uint32_t out[2]) {
            const std::uint32_t tri = around[begin + a];
            int m = 0;
            for (int k = 0; k < 3; ++k)
                if (t(3 * tri + k) != v && m < 2)
                    out[m++] = t(3 * tri + k);
        };
        for (std::size_t a = 0; a < n; ++a) {
            std::uint32_t ca[2];
            corners(a, ca);
            for (std::size_t b = a + 1; b < n; ++b) {
                std::uint32_t cb[2];
                corners(b, cb);
                if (ca[0] == cb[0] || ca[0] == cb[1] || ca[1] == cb[0] || ca[1] == cb[1])
                    fan[root(a)] = root(b);
            }
        }
        size.assign(n, 0);
        for (std::size_t a = 0; a < n; ++a)
            ++size[root(a)];
        // around is in triangle order: the first root of the largest size
        // holds the lowest triangle among the largest fans.
        std::size_t best = root(0);
        for (std::size_t a = 0; a < n; ++a)
            if (size[root(a)] > size[best])
                best = root(a);
        for (std::size_t a = 0; a < n; ++a)
            if (root(a) != best)
                drop[around[begin + a]] = 1;
    }
    return drop;
}

} // namespace

std::uint32_t StereoMesh::removePinchedFans()
{
    const Eigen::Index n = mVertices.cols(), T = mTriangles.size() / 3;
    std::vector<std::uint8_t> removed(static_cast<std::size_t>(T), 0);
    // Removing a fan can pinch a vertex of its own; each round removes at
    // least one triangle.
    for (;;) {
        const std::vector<std::uint8_t> drop = pinchedFanTriangles(mTriangles, n, removed);
        bool any = false;
        for (Eigen::Index i = 0; i < T; ++i)
            if (drop[static_cast<std::size_t>(i)]) {
                removed[static_cast<std::size_t>(i)] = 1;
                any = true;
            }
        if (!any)
            break;
    }
    // The corners of the removed triangles that no kept one uses go; other
    // vertices stay as they were.
    std::vector<std::uint8_t> orphaned(static_cast<std::size_t>(n), 0);
    std::uint32_t count = 0;
    for (Eigen::Index i = 0; i < T; ++i)
        if (removed[static_cast<std::size_t>(i)]) {
            ++count;
            for (int k = 0; k < 3; ++k)
                orphaned[mTriangles(3 * i + k)] = 1;
        }
    if (count == 0)
        return 0;
    Eigen::Index w = 0;
    for (Eigen::Index i = 0; i < T; ++i)
        if (!removed[static_cast<std::size_t>(i)])
            for (int k = 0; k < 3; ++k)
                mTriangles(w++) = mTriangles(3 * i + k);
    mTriangles.conservativeResize(w);
    for (Eigen::Index i = 0; i < w; ++i)
        orphaned[mTriangles(i)] = 0;
    removeVertices(orphaned);
    return count;
}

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
