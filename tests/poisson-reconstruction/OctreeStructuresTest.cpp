/*
 * Checks the octree nodes and the structures built over them: the node pool, depth and slice
 * ordering, neighbour lookup, grid keys and shared corner, edge and face numbers. It also covers
 * the sparse matrix solvers, the mesh store and the point stream. Most tree tests build a root,
 * split it once and compare the result with counts that can be done by hand. Node serials and the
 * pool are global state, so each test that creates nodes first declares a PoolOff to reset both.
 */
#include "poisson-reconstruction/CoredVectorMeshData.h"
#include "poisson-reconstruction/GridKey.h"
#include "poisson-reconstruction/NeighbourKey.h"
#include "poisson-reconstruction/NodeDataTable.h"
#include "poisson-reconstruction/NodeSlices.h"
#include "poisson-reconstruction/OctNode.h"
#include "poisson-reconstruction/OrientedPointStream.h"
#include "poisson-reconstruction/PlaneIndexTable.h"
#include "poisson-reconstruction/PoissonError.h"
#include "poisson-reconstruction/SparseRowMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include <set>

using namespace Poisson;

namespace {

// Runs with the node pool off and a fresh counter, and leaves it off.
struct PoolOff {
    // Declare this before any node: the first node then gets serial 0, and since locals are
    // destroyed in reverse order, the pool setting is put back only after those nodes are gone.
    PoolOff()
    {
        setNodePool(0);
        nodeCounter = 0;
    }
    ~PoolOff() { setNodePool(0); }
};

} // namespace

TEST(OctNode, ChildrenKeysWalkAndDepth)
{
    PoolOff pool;
    OctNode root;
    EXPECT_EQ(root.serial, 0);
    root.initChildren();
    for (int c = 0; c < 8; ++c) {
        // The depth sits in the low 5 bits and the x, y and z offsets start at bits 5, 24 and 43.
        // Child 5 has x = 1, y = 0, z = 1, so its value is 1 + 2^5 + 2^43.
        const std::uint64_t expected = 1 | (std::uint64_t(c & 1) << 5) | (std::uint64_t((c >> 1) & 1) << 24)
                                       | (std::uint64_t((c >> 2) & 1) << 43);
        EXPECT_EQ(root.children[c].packedDepthOffset, expected);
        EXPECT_EQ(root.children[c].parent, &root);
    }
    EXPECT_EQ(root.children[5].offset(0), 1);
    EXPECT_EQ(root.children[5].offset(1), 0);
    EXPECT_EQ(root.children[5].offset(2), 1);
    refineUniformly(&root.children[3], 1);
    EXPECT_EQ(root.subtreeDepth(), 2);
    int count = 0;
    // Passing nullptr starts the walk at the root itself, which is why the count below includes
    // it.
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n))
        ++count;
    EXPECT_EQ(count, 1 + 8 + 8);
    OctNode leaf;
    refineUniformly(&leaf, 0);
    EXPECT_EQ(leaf.children, nullptr);
    // Interior tests at tree depth 5 (16 unit-cube offsets).
    OctNode n;
    // Of the offsets 0 to 15, those from 3 to 12 pass, a margin of three cells at either end. The
    // two checks that follow step just outside it, to 2 and to 13.
    n.setDepthAndOffset(5, 3, 12, 8);
    EXPECT_TRUE(isStencilInterior(&n));
    n.setDepthAndOffset(5, 2, 12, 8);
    EXPECT_FALSE(isStencilInterior(&n));
    n.setDepthAndOffset(5, 3, 13, 8);
    EXPECT_FALSE(isStencilInterior(&n));
    // The unit cube covers offsets 0 to 2^(d-1) - 1, which is 0 to 3 at depth 3. The root is not
    // inside it.
    n.setDepthAndOffset(3, 0, 3, 3);
    EXPECT_TRUE(isInsideUnitCube(&n));
    n.setDepthAndOffset(3, 4, 0, 0);
    EXPECT_FALSE(isInsideUnitCube(&n));
    EXPECT_FALSE(isInsideUnitCube(&root));
    for (int d = 1; d <= 3; ++d) {
        // There are at most 4 offsets per axis at these depths, too few to leave a cell after
        // margins of three on both sides.
        const int r = 1 << (d - 1);
        for (int o = 0; o < r; ++o) {
            n.setDepthAndOffset(d, o, o, o);
            EXPECT_FALSE(isStencilInterior(&n));
            if (d <= 2) {
                EXPECT_FALSE(isCentreInterior(&n));
            }
        }
    }
}

TEST(OctNode, PoolHandsOutBlocks)
{
    PoolOff pool;
    setNodePool(4096);
    EXPECT_EQ(nodePool.allocate(0), nullptr);
    OctNode* first = nodePool.allocate(8);
    EXPECT_EQ(nodePool.blocks.size(), 1u);
    EXPECT_EQ(first, nodePool.blocks[0]);
    // The counter advances by a whole block as soon as the block is made, not by the 8 nodes
    // handed out.
    EXPECT_EQ(nodeCounter, 4096);
    // With the first request this makes 512 * 8 = 4096 nodes, which fills the block exactly, so
    // the next request has to open a second one.
    for (int i = 0; i < 511; ++i)
        nodePool.allocate(8);
    EXPECT_EQ(nodePool.blocks.size(), 1u);
    nodePool.allocate(8);
    EXPECT_EQ(nodePool.blocks.size(), 2u);
    // A request must fit in a single block, so one larger than 4096 is refused.
    EXPECT_THROW(nodePool.allocate(5000), PoissonError);
    // With the pool on, destroying a node leaves its children in the pool.
    OctNode* n = new OctNode;
    n->initChildren();
    OctNode* kids = n->children;
    delete n;
    EXPECT_EQ(kids[0].depth(), 1);
    EXPECT_EQ(kids[7].offset(2), 1);
}

TEST(NodeSlices, SortsByDepthAndSliceAndRenumbers)
{
    PoolOff pool;
    OctNode root;
    root.initChildren();
    NodeSlices slices;
    std::vector<int> map;
    slices.build(root, &map);
    ASSERT_EQ(slices.levels, 2);
    EXPECT_EQ(slices.sliceOffsets[0], (std::vector<int>{0, 1}));
    // Slice s of a depth covers the nodes from entry s up to, but not including, entry s + 1. The
    // four children with z = 0 take positions 1 to 4 and those with z = 1 take 5 to 8.
    EXPECT_EQ(slices.sliceOffsets[1], (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(slices.nodes[0], &root);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(slices.nodes[1 + c], &root.children[c]);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(slices.nodes[i]->serial, i);
    NodeDataTable<float> table;
    table.slots = {7, 8, 9};
    // Entry i of the map names the old index whose slot moves to i, so new slot 0 takes old slot
    // 2, which is 9.
    table.renumber({2, 0, 1});
    EXPECT_EQ(table.slots, (std::vector<int>{9, 7, 8}));
    // The table takes the length of the map. Old index 5 is past the three slots, so its new slot
    // becomes -1.
    table.renumber({5, 0});
    EXPECT_EQ(table.slots, (std::vector<int>{-1, 9}));
}

TEST(NeighbourKey, NeighbourhoodsAndCreation)
{
    PoolOff pool;
    OctNode root;
    NeighbourKey3 key(3);
    // Blocks are indexed as (x * 3 + y) * 3 + z with the node itself in the middle, at 13. The
    // root has no neighbours, so the other entries are null.
    const NeighbourKey3::Block& r = key.get(&root, false);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(r[i], i == 13 ? &root : nullptr);
    root.initChildren();
    refineUniformly(&root.children[0], 1);
    // A child of child 0 at the corner of the root: its +x neighbour exists,
    // its neighbours inside child 1 do not (child 1 is a leaf).
    OctNode* n = &root.children[0].children[1];
    const NeighbourKey3::Block& b = key.get(n, false);
    EXPECT_EQ(b[13], n);
    // Index 4 is one step down in x, which is a sibling of n. Index 22 is one step up in x and
    // falls inside child 1 of the root.
    EXPECT_EQ(b[((0) * 3 + 1) * 3 + 1], &root.children[0].children[0]);
    EXPECT_EQ(b[((2) * 3 + 1) * 3 + 1], nullptr);
    const NeighbourKey3::Block& again = key.get(n, false);
    EXPECT_EQ(again[((2) * 3 + 1) * 3 + 1], nullptr);
    // Creating mode splits child 1.
    const NeighbourKey3::Block& c = key.get(n, true);
    // The null found by the two earlier lookups must not stick: once creation is allowed, the same
    // entry has to hold the new node.
    ASSERT_NE(c[((2) * 3 + 1) * 3 + 1], nullptr);
    EXPECT_EQ(c[((2) * 3 + 1) * 3 + 1], &root.children[1].children[0]);
    OctNode* n5[125];
    getNeighbours5(key, n, n5);
    // The block is now five wide, so the centre is (2 * 5 + 2) * 5 + 2 = 62, and one step up in x
    // is 87.
    EXPECT_EQ(n5[62], n);
    EXPECT_EQ(n5[((3) * 5 + 2) * 5 + 2], &root.children[1].children[0]);
}

TEST(GridKey, KeysOfCentresCornersEdgesAndFaces)
{
    const int o[3] = {1, 2, 3};
    // Positions are integers on a grid fine enough for half cells. A depth 3 cell is 8 units wide
    // here, so the cell at x offset 1 runs from 8 to 16 and its centre is at 12.
    EXPECT_EQ(centerKey(5, 3, o), packKey(3 << 2, 5 << 2, 7 << 2));
    EXPECT_EQ(cornerKey(5, 3, o, 7), packKey(2 << 3, 3 << 3, 4 << 3));
    // Edge 5 runs along y on the high x, low z side. Its key is its midpoint: x = 16, y = 20, z =
    // 24.
    EXPECT_EQ(edgeKey(5, 3, o, 5), packKey((1 + 1) << 3, 5 << 2, 3 << 3));
    EXPECT_EQ(edgePairKey(7, 3), edgePairKey(3, 7));
    // The smaller index goes into the high 32 bits, which makes the key independent of the order
    // of the two ends.
    EXPECT_EQ(edgePairKey(3, 7), (std::uint64_t(3) << 32) | 7);
    // The shared edge of two neighbouring cells has one key.
    const int a[3] = {1, 1, 1}, b[3] = {2, 1, 1};
    EXPECT_EQ(edgeKey(4, 4, a, 5), edgeKey(4, 4, b, 4));
    EXPECT_EQ(faceKey(4, 4, a, 1), faceKey(4, 4, b, 0));
}

TEST(PlaneIndexTable, SharedNumbersOfAFullLevel)
{
    PoolOff pool;
    OctNode root;
    root.initChildren();
    NodeSlices slices;
    slices.build(root, nullptr);
    // faceOf is looked up by serial, so each serial is set to the node's position in the slices
    // before the table is built.
    for (std::size_t i = 0; i < slices.nodes.size(); ++i)
        slices.nodes[i]->serial = int(i);
    PlaneIndexTable plane;
    // Plane 1 is the middle plane of depth 1 and touches all eight children. Its 2 x 2 cells have
    // 3 * 3 corners, 2 * 3 * 2 edges and 4 faces, and each face is shared by a lower and an upper
    // child.
    plane.build(slices, 1, 1, 1);
    EXPECT_EQ(plane.nodeCount, 8);
    EXPECT_EQ(plane.cornerCount, 9);
    EXPECT_EQ(plane.edgeCount, 12);
    EXPECT_EQ(plane.faceCount, 4);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(plane.faceOf(root.children[c].serial), plane.faceOf(root.children[c + 4].serial));
    PlaneIndexTable single;
    OctNode lone;
    NodeSlices one;
    one.build(lone, nullptr);
    lone.serial = 0;
    single.build(one, 0, 0, 1);
    EXPECT_EQ(single.cornerCount, 4);
    EXPECT_EQ(single.edgeCount, 4);
    EXPECT_EQ(single.faceCount, 1);
    const int before = plane.nodeCount;
    // Depth 1 has only planes 0 to 2, so asking for plane 3 leaves the node count as it was.
    plane.build(slices, 1, 3, 1);
    EXPECT_EQ(plane.nodeCount, before);
    LayerIndexTable layer;
    layer.build(slices, 1, 0, 1);
    // A layer counts what stands between two planes: one upright edge for each of the 9 corners
    // and one upright face for each of the 12 plane edges.
    EXPECT_EQ(layer.edgeCount, 9);
    EXPECT_EQ(layer.faceCount, 12);
}

TEST(SparseRowMatrix, RowsAndFailures)
{
    SparseRowMatrix m;
    m.resize(0);
    EXPECT_EQ(m.rows, 0);
    m.resize(5);
    EXPECT_EQ(m.rows, 5);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(m.rowSizes[r], 0);
    // Row 7 does not exist in a matrix of five rows; the call is expected to return without
    // throwing.
    m.setRowSize(7, 3);
    m.setRowSize(2, 4);
    EXPECT_EQ(m.rowSizes[2], 4);
    m.setRowSize(2, 0);
    EXPECT_EQ(m.rowSizes[2], 0);
    m.resizeContiguous(2, 10);
    m.setRowSize(0, 10);
    EXPECT_EQ(m.rowSizes[0], 10);
    try {
        m.setRowSize(1, 11);
        FAIL() << "no failure";
    } catch (const PoissonError& e) {
        EXPECT_STREQ(e.what(), "[ERROR] Cannot set row size on contiguous matrix: 11<=10");
    }
}

TEST(SparseRowMatrix, ConjugateGradientsAndGaussSeidelSolve)
{
    // The 1-D Laplacian with a diagonal shift: symmetric positive definite.
    const int n = 20;
    SparseRowMatrix m;
    m.resize(n);
    for (int r = 0; r < n; ++r) {
        const int count = 1 + (r > 0) + (r < n - 1);
        m.setRowSize(r, count);
        int k = 0;
        // The diagonal goes first in its row. The last check of this test relies on that when it
        // clears entry 0 of row 3.
        m.rowEntries[r][k++] = {r, 2.5f};
        if (r > 0)
            m.rowEntries[r][k++] = {r - 1, -1.0f};
        if (r < n - 1)
            m.rowEntries[r][k++] = {r + 1, -1.0f};
    }
    std::vector<float> truth(n), b(n), x(n, 0.0f);
    for (int i = 0; i < n; ++i)
        truth[i] = float(std::sin(0.3 * i));
    // The right-hand side is made from a known solution, so the solvers can be compared with it
    // directly.
    m.multiply(truth.data(), b.data(), 1);
    EXPECT_GT(m.solveCG(b.data(), 100, x.data(), 1e-7f, false, 1), 0);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], truth[i], 1e-4);
    std::vector<std::vector<int>> groups(2);
    // Row i is coupled only to rows i - 1 and i + 1, so splitting by parity leaves no two coupled
    // rows in one group.
    for (int i = 0; i < n; ++i)
        groups[i % 2].push_back(i);
    std::fill(x.begin(), x.end(), 0.0f);
    // The off-diagonal entries of a row add up to at most 2 against a diagonal of 2.5, so a sweep
    // cuts the largest error to 0.8 of its size or less. After 60 sweeps that is about 1.5e-6,
    // well within the tolerance.
    for (int it = 0; it < 60; ++it)
        EXPECT_EQ(m.relaxGS(groups, b.data(), x.data(), it % 2 == 0, 1), n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], truth[i], 1e-4);
    // A row whose diagonal is 0 keeps its value.
    m.rowEntries[3][0].value = 0.0f;
    // The value is far from the solution, so any update of this row would show.
    x[3] = 42.0f;
    m.relaxGS(groups, b.data(), x.data(), true, 1);
    EXPECT_EQ(x[3], 42.0f);
}

TEST(CoredVectorMeshData, EncodingAndReading)
{
    CoredVectorMeshData<PlyValueVertex<float>> mesh;
    std::vector<MeshVertexRef> refs;
    EXPECT_EQ(mesh.getOutOfCoreVertexCount(), 0);
    EXPECT_EQ(mesh.getPolygonCount(), 0);
    PlyValueVertex<float> v;
    EXPECT_EQ(mesh.readNextOutOfCoreVertex(v), 0);
    EXPECT_EQ(mesh.readNextPolygon(refs), 0);
    v.x = 1;
    EXPECT_EQ(mesh.appendOutOfCoreVertexLocked(v), 0);
    EXPECT_EQ(mesh.appendOutOfCoreVertex(v), 1);
    std::vector<MeshVertexRef> in(3);
    in[0] = {3, 1};
    in[1] = {0, 0};
    in[2] = {5, 0};
    EXPECT_EQ(mesh.appendPolygonLocked(in), 3);
    // An in-core index is stored as it is and any other as -index - 1, so 5 becomes -6. The extra
    // 1 keeps out-of-core index 0, stored as -1, apart from in-core index 0.
    EXPECT_EQ(mesh.polygons.polygon(0), (std::vector<int>{3, -1, -6}));
    ASSERT_EQ(mesh.readNextPolygon(refs), 1);
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(refs[0].index, 3);
    EXPECT_EQ(refs[0].inCore, 1);
    EXPECT_EQ(refs[2].index, 5);
    EXPECT_EQ(refs[2].inCore, 0);
    // Reading past the last polygon returns 0 and leaves refs as the previous read filled it.
    EXPECT_EQ(mesh.readNextPolygon(refs), 0);
    EXPECT_EQ(refs.size(), 3u);
    mesh.restartIteration();
    EXPECT_EQ(mesh.readNextPolygon(refs), 1);
    // Streams rewind to the same points.
    OrientedPoint pts[2] = {{{1, 2, 3}, {0, 0, 1}}, {{4, 5, 6}, {1, 0, 0}}};
    MemoryOrientedPointStream<float> empty(0, nullptr), stream(2, pts);
    OrientedPoint p;
    EXPECT_FALSE(empty.readNext(p));
    EXPECT_TRUE(stream.readNext(p));
    EXPECT_TRUE(stream.readNext(p));
    EXPECT_EQ(p.position[0], 4);
    EXPECT_FALSE(stream.readNext(p));
    stream.rewind();
    EXPECT_TRUE(stream.readNext(p));
    EXPECT_EQ(p.position[0], 1);
}
