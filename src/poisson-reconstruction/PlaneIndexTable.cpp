/*
 * Gives the corners, edges and faces that neighbouring nodes of one depth share a single common
 * number. Both build() functions walk the nodes of the slices concerned and let the first existing
 * cell around an element, in a fixed order, own it. The owner marks the element and writes a
 * provisional number, built from its row, into the tables of the cells sharing it; a last pass
 * makes the numbers consecutive. Rows are reached both by position in slices.nodes and by serial -
 * nodeOffset, so a node's serial must equal its position there.
 */
#include "poisson-reconstruction/PlaneIndexTable.h"

#include "poisson-reconstruction/CubeAlgebra.h"
#include "poisson-reconstruction/NeighbourKey.h"
#include "poisson-reconstruction/PoissonError.h"

#include <algorithm>

namespace Poisson {

namespace {

// Offsets run from -1 to 1 with z fastest: (0, 0, 0) is entry 13, the node itself, and (1, 0, -1)
// is (2 * 3 + 1) * 3 + 0 = 21. Null means there is no cell.
inline OctNode* at(const NeighbourKey3::Block& nb, int dx, int dy, int dz)
{
    return nb[((dx + 1) * 3 + dy + 1) * 3 + dz + 1];
}

// Replaces provisional numbers 4 * position + slot (or position) by dense ones.
template <std::size_t N>
int renumber(std::vector<std::array<int, N>>& table, const std::vector<std::array<int, N>>& marks)
{
    // With N = 4 and marks on slots 1 and 3 of row 0 and slot 0 of row 1, the provisional 1, 3 and
    // 4 become 0, 1 and 2. A number whose slot is unmarked would turn into -1.
    std::vector<int> dense(marks.size() * N, -1);
    int count = 0;
    for (std::size_t i = 0; i < marks.size(); ++i)
        for (std::size_t k = 0; k < N; ++k)
            if (marks[i][k])
                dense[i * N + k] = count++;
    for (auto& entry : table)
        for (auto& v : entry)
            v = dense[v];
    return count;
}

} // namespace

void PlaneIndexTable::build(const NodeSlices& slices, int d, int s, int threads)
{
    (void)threads;
    const int r = 1 << d;
    if (s < 0 || s > r || d >= slices.levels)
        return;
    // Plane 0 has no slice below and plane r none above, so the clamps leave one slice there: with
    // r = 4, plane 2 spans offsets 1 to 3 but plane 4 only 3 to 4.
    const int begin = slices.sliceOffsets[d][std::max(s - 1, 0)];
    const int end = slices.sliceOffsets[d][std::min(s + 1, r)];
    nodeOffset = begin;
    nodeCount = end - begin;
    corners.assign(nodeCount, {0, 0, 0, 0});
    edges.assign(nodeCount, {0, 0, 0, 0});
    faces.assign(nodeCount, 0);
    cornerMarks.assign(nodeCount, {0, 0, 0, 0});
    edgeMarks.assign(nodeCount, {0, 0, 0, 0});
    faceMarks.assign(nodeCount, 0);
    NeighbourKey3 key(d);
    for (int pos = begin; pos < end; ++pos) {
        OctNode* node = slices.nodes[pos];
        const NeighbourKey3::Block& nb = key.get(node, false);
        const int z = node->offset(2);
        int t;
        if (z == s - 1)
            t = 1;
        else if (z == s)
            t = 0;
        else
            fail("[ERROR] Node out of bounds: %d %d\n", s, z);
        const int self = pos - nodeOffset;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // The cells around a corner are ordered a + 2b + 4c from the low side, and this is
                // the node's own place among them. For x = 1, y = 0, t = 1 it is 0 + 2 + 0 = 2, so
                // an existing cell 0 or 1 takes the ownership.
                const int selfOrder = (1 - x) + 2 * (1 - y) + 4 * (1 - t);
                bool owner = true;
                for (int o = 0; o < selfOrder && owner; ++o)
                    if (at(nb, x - 1 + (o & 1), y - 1 + ((o >> 1) & 1), t - 1 + ((o >> 2) & 1)))
                        owner = false;
                if (!owner)
                    continue;
                cornerMarks[self][x + 2 * y] = 1;
                const int number = 4 * self + (x + 2 * y);
                for (int o = 0; o < 8; ++o) {
                    const int a = o & 1, b = (o >> 1) & 1, c = (o >> 2) & 1;
                    // A cell on the low side (a = 0) has the corner at its high side, hence 1 - a
                    // and 1 - b. The node itself is among the eight, so its own entry is filled
                    // here too.
                    if (OctNode* cell = at(nb, x - 1 + a, y - 1 + b, t - 1 + c))
                        corners[cell->serial - nodeOffset][(1 - a) + 2 * (1 - b)] = number;
                }
            }
        for (int o = 0; o < 2; ++o)
            for (int k = 0; k < 2; ++k) {
                const int se = squareEdgeIndex(o, k);
                const int selfOrder = (1 - k) + 2 * (1 - t);
                // Edges along y (o == 1) have neighbours across x, edges along x across y; b steps
                // over the plane in both cases.
                auto cellAt = [&](int a, int b) {
                    return o == 1 ? at(nb, k - 1 + a, 0, t - 1 + b) : at(nb, 0, k - 1 + a, t - 1 + b);
                };
                bool owner = true;
                for (int q = 0; q < selfOrder && owner; ++q)
                    if (cellAt(q & 1, q >> 1))
                        owner = false;
                if (!owner)
                    continue;
                edgeMarks[self][se] = 1;
                const int number = 4 * self + se;
                for (int q = 0; q < 4; ++q)
                    if (OctNode* cell = cellAt(q & 1, q >> 1))
                        edges[cell->serial - nodeOffset][squareEdgeIndex(o, 1 - (q & 1))] = number;
            }
        // The node below the plane owns the face, the one above only where nothing lies below.
        // With one face per node, the provisional number is the row itself.
        OctNode* other = at(nb, 0, 0, t == 1 ? 1 : -1);
        if (t == 1 || !other) {
            faceMarks[self] = 1;
            faces[self] = self;
            if (other)
                faces[other->serial - nodeOffset] = self;
        }
    }
    cornerCount = renumber(corners, cornerMarks);
    edgeCount = renumber(edges, edgeMarks);
    std::vector<int> dense(nodeCount, -1);
    faceCount = 0;
    for (int i = 0; i < nodeCount; ++i)
        if (faceMarks[i])
            dense[i] = faceCount++;
    for (int& f : faces)
        f = dense[f];
}

void LayerIndexTable::build(const NodeSlices& slices, int d, int s, int threads)
{
    (void)threads;
    const int r = 1 << d;
    if (s < 0 || s >= r || d >= slices.levels)
        return;
    const int begin = slices.sliceOffsets[d][s], end = slices.sliceOffsets[d][s + 1];
    nodeOffset = begin;
    nodeCount = end - begin;
    edges.assign(nodeCount, {0, 0, 0, 0});
    faces.assign(nodeCount, {0, 0, 0, 0});
    edgeMarks.assign(nodeCount, {0, 0, 0, 0});
    faceMarks.assign(nodeCount, {0, 0, 0, 0});
    NeighbourKey3 key(d);
    for (int pos = begin; pos < end; ++pos) {
        OctNode* node = slices.nodes[pos];
        const NeighbourKey3::Block& nb = key.get(node, false);
        const int self = pos - nodeOffset;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                // Edges along z are shared by four cells of the same slice, so z plays no part in
                // this order.
                const int selfOrder = (1 - x) + 2 * (1 - y);
                bool owner = true;
                for (int q = 0; q < selfOrder && owner; ++q)
                    if (at(nb, x - 1 + (q & 1), y - 1 + (q >> 1), 0))
                        owner = false;
                if (!owner)
                    continue;
                edgeMarks[self][x + 2 * y] = 1;
                const int number = 4 * self + x + 2 * y;
                for (int q = 0; q < 4; ++q) {
                    const int a = q & 1, b = q >> 1;
                    if (OctNode* cell = at(nb, x - 1 + a, y - 1 + b, 0))
                        edges[cell->serial - nodeOffset][(1 - a) + 2 * (1 - b)] = number;
                }
            }
        for (int o = 0; o < 2; ++o)
            for (int k = 0; k < 2; ++k) {
                const int se = squareEdgeIndex(o, k);
                const int dir = k ? 1 : -1;
                OctNode* other = o == 0 ? at(nb, 0, dir, 0) : at(nb, dir, 0, 0);
                // The neighbour on the low side owns the shared face and fills this node's entry
                // as well.
                if (k == 0 && other)
                    continue;
                faceMarks[self][se] = 1;
                const int number = 4 * self + se;
                faces[self][se] = number;
                if (other)
                    faces[other->serial - nodeOffset][squareEdgeIndex(o, 1 - k)] = number;
            }
    }
    edgeCount = renumber(edges, edgeMarks);
    faceCount = renumber(faces, faceMarks);
}

} // namespace Poisson
