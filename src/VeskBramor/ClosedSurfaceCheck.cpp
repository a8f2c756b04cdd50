/*
 * Checks whether a triangle mesh encloses one solid and words the defects found.
 * ClosedSurfaceCheck::of validates the indices, then one helper sorts the half-edges to judge
 * closedness and join triangles into components, and another counts intersecting triangle pairs
 * with a grid. Both helpers use the indices unchecked, so the validation has to come first.
 * defects() turns the stored counts into a sentence.
 */
#include "VeskBramor/ClosedSurfaceCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VeskCore/Math/TriangleIntersection.h"

namespace VeskBramor {

namespace {

// Finds the representative of a union-find set, pointing visited entries at their grandparents to
// shorten later walks. For the chain 3, 2, 1, 0 a search from 3 links 3 to 1, steps to 1 and ends
// at 0.
std::uint32_t surfaceRoot(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Components through shared edges, and whether every edge runs once each
// way (which the sorted half-edges show pair by pair).
void checkEdgesAndComponents(const ClosedSurfaceCheck::Indices& t, std::int64_t n, ClosedSurfaceCheck& check)
{
    struct HalfEdge {
        std::uint64_t key; // smaller end << 32 | larger end
        std::uint32_t triangle;
        bool reversed;
    };
    std::vector<HalfEdge> edges;
    edges.reserve(std::size_t(3 * n));
    for (std::int64_t k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t u = t(3 * k + c), v = t(3 * k + (c + 1) % 3);
            // Both directions of an edge share a key: 7 to 2 and 2 to 7 both give 2 << 32 | 7,
            // with reversed true for the first only.
            edges.push_back({(std::uint64_t(std::min(u, v)) << 32) | std::max(u, v), std::uint32_t(k), u > v});
        }
    // Equal keys become neighbours with the forward half-edge first, an order the pairing test
    // below relies on.
    std::sort(edges.begin(), edges.end(), [](const HalfEdge& a, const HalfEdge& b) {
        return a.key < b.key || (a.key == b.key && a.reversed < b.reversed);
    });
    std::vector<std::uint32_t> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0u);
    bool closed = true;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].key == edges[i].key) {
            const std::uint32_t a = surfaceRoot(parent, edges[i].triangle), b = surfaceRoot(parent, edges[j].triangle);
            // The smaller root wins, so a component's root is its lowest triangle, and counting
            // the triangles that are their own root counts the components.
            parent[std::max(a, b)] = std::min(a, b);
            ++j;
        }
        // A sound edge is a run of exactly two, one in each direction. A run of one is a boundary,
        // a longer run is non-manifold, and two in the same direction mean neighbours that face
        // opposite ways.
        const bool paired = j - i == 2 && !edges[i].reversed && edges[i + 1].reversed;
        check.boundaryEdges += j - i == 1;
        check.nonManifoldEdges += j - i > 2;
        check.misorientedEdges += j - i == 2 && !paired;
        closed = closed && paired;
        i = j;
    }
    std::int64_t components = 0;
    for (std::uint32_t k = 0; k < std::uint32_t(n); ++k)
        components += surfaceRoot(parent, k) == k;
    check.components = components;
    check.closed = closed && n > 0;
}

// Pairs of triangles without a common vertex that meet: candidates from a
// grid of cells about twice the typical triangle's size, each pair tested
// once, in the cell of the least corner of the overlap of its boxes.
std::int64_t countIntersectingPairs(const ClosedSurfaceCheck::Vertices& V, const ClosedSurfaceCheck::Indices& t,
                               std::int64_t n)
{
    if (n < 2)
        return 0;
    std::vector<Eigen::Vector3d> low(static_cast<std::size_t>(n)), high(static_cast<std::size_t>(n));
    std::vector<double> sizes(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
        const Eigen::Vector3d a = V.col(t(3 * k)), b = V.col(t(3 * k + 1)), c = V.col(t(3 * k + 2));
        low[std::size_t(k)] = a.cwiseMin(b).cwiseMin(c);
        high[std::size_t(k)] = a.cwiseMax(b).cwiseMax(c);
        sizes[std::size_t(k)] = (high[std::size_t(k)] - low[std::size_t(k)]).maxCoeff();
    }
    // Only the median is needed, so a partial ordering is enough, and a few huge triangles do not
    // inflate the cell.
    std::nth_element(sizes.begin(), sizes.begin() + n / 2, sizes.end());
    Eigen::Vector3d origin = low[0], extent = high[0];
    for (std::int64_t k = 1; k < n; ++k) {
        origin = origin.cwiseMin(low[std::size_t(k)]);
        extent = extent.cwiseMax(high[std::size_t(k)]);
    }
    // At most about 2^21 cells per axis and a cell no smaller than the
    // extent allows.
    double cell = std::max(2.0 * sizes[std::size_t(n / 2)], (extent - origin).maxCoeff() / 2.0e6);
    // If all vertices coincide, the cell size is 0 and index() would divide by it. The negated
    // comparison catches NaN as well.
    if (!(cell > 0.0) || !std::isfinite(cell))
        cell = 1.0;
    const auto index = [&](const Eigen::Vector3d& p) {
        std::array<std::int64_t, 3> i;
        for (int a = 0; a < 3; ++a)
            i[std::size_t(a)] = std::int64_t(std::floor((p(a) - origin(a)) / cell));
        return i;
    };
    // Packs three cell indices into 21 bits each. The extent divided by 2.0e6 bounds an index by
    // about 2000000, below 2^21 = 2097152, so the fields do not overlap.
    const auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (std::uint64_t(x) << 42) | (std::uint64_t(y) << 21) | std::uint64_t(z);
    };
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid;
    for (std::int64_t k = 0; k < n; ++k) {
        // A triangle is entered in each cell its bounding box touches, so a pair may meet in
        // several lists.
        const auto a = index(low[std::size_t(k)]), b = index(high[std::size_t(k)]);
        for (std::int64_t x = a[0]; x <= b[0]; ++x)
            for (std::int64_t y = a[1]; y <= b[1]; ++y)
                for (std::int64_t z = a[2]; z <= b[2]; ++z)
                    grid[key(x, y, z)].push_back(std::uint32_t(k));
    }
    std::int64_t pairs = 0;
    for (const auto& [cellKey, list] : grid)
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                const std::uint32_t p = list[i], q = list[j];
                const Eigen::Vector3d lo = low[p].cwiseMax(low[q]), hi = high[p].cwiseMin(high[q]);
                if ((lo.array() > hi.array()).any())
                    continue;
                const auto c = index(lo);
                // The least corner of the overlap lies in both boxes, so its cell lists both
                // triangles and no pair is lost. A pair sharing cells 4 and 5 along x has that
                // corner in cell 4 and is skipped in cell 5.
                if (key(c[0], c[1], c[2]) != cellKey)
                    continue;
                // Neighbours touch at their common vertex by design and must not count. The
                // comparison is by index, so two vertices at the same position are still
                // different.
                bool common = false;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        common = common || t(3 * p + a) == t(3 * q + b);
                if (common)
                    continue;
                const auto at = [&](std::uint32_t tri, int corner) -> Eigen::Vector3f {
                    // The origin is subtracted in double before the cast. Near 500000 a float has
                    // steps of about 0.03, which would blur small triangles.
                    return (V.col(t(3 * tri + corner)) - origin).cast<float>();
                };
                pairs += VeskCore::trianglesIntersect(at(p, 0), at(p, 1), at(p, 2), at(q, 0), at(q, 1), at(q, 2));
            }
    return pairs;
}

} // namespace

std::string ClosedSurfaceCheck::counted(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// An index beyond the vertices returns the check before any count is filled in. Values after the
// last full group of three are ignored.
ClosedSurfaceCheck ClosedSurfaceCheck::of(const Vertices& vertices, const Indices& triangles)
{
    ClosedSurfaceCheck check;
    const std::int64_t n = triangles.size() / 3;
    for (Eigen::Index i = 0; i < 3 * n; ++i)
        if (triangles(i) >= vertices.cols())
            return check;
    check.triangles = n;
    checkEdgesAndComponents(triangles, n, check);
    check.intersectingPairs = countIntersectingPairs(vertices, triangles, n);
    return check;
}

std::string ClosedSurfaceCheck::defects() const
{
    if (isSolid())
        return {};
    if (triangles == 0)
        return "The surface has no triangles.";
    std::string text = "The surface";
    std::vector<std::string> parts;
    if (components != 1)
        parts.push_back("has " + counted(components, "separate part", "separate parts"));
    if (boundaryEdges > 0)
        parts.push_back("has " + counted(boundaryEdges, "open edge", "open edges"));
    if (nonManifoldEdges > 0)
        parts.push_back("has " + counted(nonManifoldEdges, "edge", "edges") + " of more than two triangles");
    if (misorientedEdges > 0)
        parts.push_back("has " + counted(misorientedEdges, "edge", "edges") + " whose two triangles face opposite ways");
    // After of() has run on a mesh with triangles, each faulty edge raised one of the three
    // counts, so this wording serves a check whose closed flag is false without counts.
    if (!closed && boundaryEdges + nonManifoldEdges + misorientedEdges == 0)
        parts.push_back("has open or non-manifold edges");
    if (intersectingPairs > 0)
        parts.push_back("meets itself in " + counted(intersectingPairs, "pair", "pairs") + " of triangles");
    // Joins the parts as a list: two read "A and B", three read "A, B and C".
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? " " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text + ": it does not enclose one solid.";
}

} // namespace VeskBramor
