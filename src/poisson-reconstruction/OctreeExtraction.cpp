// Slab-wise extraction of the iso-surface: corner values per slice, one
// vertex per crossed leaf edge, iso-segments per face, and polygons per leaf
// closed across depths through the segments and vertex pairs of finer faces.
#include "poisson-reconstruction/Octree.h"

#include "poisson-reconstruction/CubeAlgebra.h"
#include "poisson-reconstruction/EvaluationStencils.h"
#include "poisson-reconstruction/GridKey.h"
#include "poisson-reconstruction/MemoryMeter.h"
#include "poisson-reconstruction/PlaneIndexTable.h"
#include "poisson-reconstruction/Polynomials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>

namespace Poisson {

namespace {

// x varies slowest and z fastest: (0, 0, 0) maps to 13, the node itself, and (0, 0, 1) to 14. The
// offsets must stay within -1 to 1.
inline OctNode* neighbour(const NeighbourKey3::Block& nb, int dx, int dy, int dz)
{
    return nb[((dx + 1) * 3 + dy + 1) * 3 + dz + 1];
}

using Vertex = PlyValueVertex<float>;
using Segment = std::pair<GridKey, GridKey>;

// The position is kept beside the mesh index because addPolygon needs coordinates, while the mesh
// is only handed the vertex for out-of-core storage.
struct VertexEntry {
    int index = -1;
    Vertex vertex;
};

// Segments on a face between leaves of one depth, or on the finer side of a depth change. A square
// has at most four crossed edges, so two segments are enough.
struct FaceRecord {
    int count = 0;
    Segment segments[2];
};

struct IsoMaps {
    // Segments that finer leaves left on a face, listed under that face's key. An entry with an
    // empty list means that the face was handled and nothing crosses it.
    std::unordered_map<GridKey, std::vector<Segment>> faceSegments;
    // Keyed by the edge on which the vertex was created, so a vertex keeps its key when it is
    // entered into the maps of coarser depths.
    std::unordered_map<GridKey, VertexEntry> edgeVertices;
    // Stored in both directions, so a loop that arrives at either vertex can go on from the other.
    std::unordered_map<GridKey, GridKey> vertexPairs;
    void clear()
    {
        faceSegments.clear();
        edgeVertices.clear();
        vertexPairs.clear();
    }
};

// Per-plane values of one depth.
struct PlaneValueBuffers : IsoMaps {
    PlaneIndexTable table;
    // Plane now held by this buffer. slice() compares it with the requested one, since planes of
    // equal parity share a buffer.
    int plane = -1;
    std::vector<std::uint8_t> mcIndex;
    std::vector<float> cornerValues;
    std::vector<Point3f> cornerGradients;
    std::vector<std::uint8_t> cornerSet;
    std::vector<GridKey> edgeKeys;
    std::vector<std::uint8_t> edgeSet;
    std::vector<FaceRecord> faceRecords;
    std::vector<std::uint8_t> faceSet;

    // Sizes come from the table, so the table has to be built first. Values, keys and records are
    // only resized and may hold data of an earlier plane; a slot counts as filled only once its
    // flag in cornerSet, edgeSet or faceSet is set.
    void reset(bool nonLinearFit)
    {
        clear();
        mcIndex.assign(table.nodeCount, 0);
        cornerValues.resize(table.cornerCount);
        if (nonLinearFit)
            cornerGradients.resize(table.cornerCount);
        cornerSet.assign(table.cornerCount, 0);
        edgeKeys.resize(table.edgeCount);
        edgeSet.assign(table.edgeCount, 0);
        faceRecords.resize(table.faceCount);
        faceSet.assign(table.faceCount, 0);
    }
};

// Counterpart of the plane buffers for the layer between two planes. Its edges run along z and its
// faces are the four side faces of the cells; corner values stay with the planes.
struct LayerValueBuffers : IsoMaps {
    LayerIndexTable table;
    int layer = -1;
    std::vector<GridKey> edgeKeys;
    std::vector<std::uint8_t> edgeSet;
    std::vector<FaceRecord> faceRecords;
    std::vector<std::uint8_t> faceSet;

    void reset()
    {
        clear();
        edgeKeys.resize(table.edgeCount);
        edgeSet.assign(table.edgeCount, 0);
        faceRecords.resize(table.faceCount);
        faceSet.assign(table.faceCount, 0);
    }
};

// Cube edge of the square edge se of the face on the plane (side 0 bottom,
// 1 top), and the square corners at its start and end.
inline int sliceCubeEdge(int se, int side)
{
    // Cube edges 0 to 3 run along x, 4 to 7 along y and 8 to 11 along z, with the low two bits
    // giving the fixed coordinates. Square edge 2 on the top side, along x at y = 1 and z = 1,
    // becomes 1 + 2 = 3.
    switch (se) {
    case 0: return 0 + 2 * side;
    case 2: return 1 + 2 * side;
    case 3: return 4 + 2 * side;
    default: return 5 + 2 * side;
    }
}

// Square corners are numbered x + 2y. Edges 0 and 2 run along x, edges 1 and 3 along y, and each
// goes from its lower to its higher coordinate, which the interpolation relies on.
const int kSquareEdgeStart[4] = {0, 1, 2, 0};
const int kSquareEdgeEnd[4] = {1, 3, 3, 2};
// Square edge of a side face f (0 -x, 1 +x, 2 -y, 3 +y) in the layer table.
const int kSideFaceSquareEdge[4] = {3, 1, 0, 2};

} // namespace

// State of one sweep through the planes in z. Each depth holds two planes and the layers beside
// them, and run() advances them so that finer depths finish before coarser ones read their
// results. Corner values give case indices, these give vertices on crossed edges, then segments on
// faces, and setSlabIsoPolygons joins the segments into loops. Data flows from fine to coarse
// only, through the ancestor loops and the copy methods.
struct Octree::Extraction {
    Octree& tree;
    const DensityTable* density;
    // Borrowed from the solution vector given to the constructor, which has to outlive this
    // object. The accumulated array is owned.
    const float* x;
    std::vector<float> coarser;
    float iso;
    IsoMesh& mesh;
    bool nonLinearFit, addBarycenter, polygonMesh;
    int D = 0, M = 0;
    int vertexCounter = 0;
    std::vector<EvaluationStencils> evaluators;
    std::vector<std::array<PlaneValueBuffers, 2>> slices;
    std::vector<std::array<LayerValueBuffers, 2>> slabs;
    // Two keys, so that sampling the density in makeVertex does not touch the neighbour blocks in
    // key, which propagateVertex reads right afterwards.
    NeighbourKey3 key, densityKey;
    MinimalAreaTriangulator triangulator;

    Extraction(Octree& t, const DensityTable* dens, const std::vector<float>& solution, float isoValue, IsoMesh& m,
               bool fit, bool bary, bool poly)
        : tree(t), density(dens), x(solution.data()), iso(isoValue), mesh(m), nonLinearFit(fit), addBarycenter(bary),
          polygonMesh(poly)
    {
        D = tree.deepestDepth;
        M = D;
        coarser = tree.coarserAccumulation(solution);
        memoryUsageMiB();
        evaluators.resize(D + 1);
        // Node depth d uses function level d - 1, the same shift as in Octree::getIsoValue.
        for (int d = tree.coarsestDepth; d <= D; ++d)
            evaluators[d].build(d - 1, tree.dirichletBoundary);
        slices.resize(D + 1);
        slabs.resize(D + 1);
        key.setDepth(D);
        densityKey.setDepth(D);
    }

    // Number of cell layers that the sweep covers at depth d, and also the index of its last
    // plane: depth 4 has layers 0 to 7 and planes 0 to 8.
    int planes(int d) const { return 1 << (d - 1); }

    // Two buffers are enough because consecutive planes differ in parity. A request for a plane
    // that was replaced or not yet set up stops here instead of returning data of another plane.
    PlaneValueBuffers& slice(int d, int s)
    {
        PlaneValueBuffers& p = slices[d][s & 1];
        if (p.plane != s)
            fail("[ERROR] Slice %d of depth %d is not set up\n", s, d);
        return p;
    }
    // Same parity scheme as slice(): layers t and t + 1 can be held together, layer t + 2 takes
    // the place of t.
    LayerValueBuffers& slab(int d, int s)
    {
        LayerValueBuffers& l = slabs[d][s & 1];
        if (l.layer != s)
            fail("[ERROR] Slab %d of depth %d is not set up\n", s, d);
        return l;
    }

    // Replaces the plane of equal parity and drops what it held, so whatever reads plane s - 2
    // must be done. Plane 1 << d is allowed, since planes outnumber layers by one.
    void setUpSlice(int d, int s)
    {
        if (d < 0 || d >= tree.sortedNodes.levels || s < 0 || s > (1 << d))
            failRange("setSliceTable", d, s);
        PlaneValueBuffers& p = slices[d][s & 1];
        // Must come before reset(), which takes its sizes from the new table.
        p.table.build(tree.sortedNodes, d, s, tree.threadCount);
        p.plane = s;
        p.reset(nonLinearFit);
    }
    void setUpSlab(int d, int s)
    {
        if (d < 0 || d >= tree.sortedNodes.levels || s < 0 || s >= (1 << d))
            failRange("setSlabTable", d, s);
        LayerValueBuffers& l = slabs[d][s & 1];
        l.table.build(tree.sortedNodes, d, s, tree.threadCount);
        l.layer = s;
        l.reset();
    }

    // Node positions of the side of plane s: side 1 the nodes below (z = s - 1).
    void sideRange(int d, int s, int side, int& begin, int& end) const
    {
        // Plane s is the top of the cells with z = s - 1 and the bottom of those with z = s. On an
        // outermost plane one side has no cells and the range is empty.
        const int z = side ? s - 1 : s;
        if (z < 0 || z >= (1 << d)) {
            begin = end = 0;
            return;
        }
        begin = tree.sortedNodes.sliceBegin(d, z);
        end = tree.sortedNodes.sliceBegin(d, z + 1);
    }

    void checkRange(int d, int index) const
    {
        if (d < tree.coarsestDepth || d >= tree.sortedNodes.levels || index < 0 || index > (1 << d))
            failRange("extractIsoSurface", d, index);
    }

    // --- corner values -------------------------------------------------------
    void setSliceCorners(int d, int s, int side)
    {
        // Fills the corner values of the leaves on one side of the plane and their square case
        // index. The side's leaves at finer depths must be done already, as their values are
        // reused through cornerSet.
        checkRange(d, s - side);
        PlaneValueBuffers& P = slice(d, s);
        int begin, end;
        sideRange(d, s, side, begin, end);
        const EvaluationStencils& ev = evaluators[d];
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            key.get(node, false);
            const bool interior = isCentreInterior(node->parent);
            const std::array<int, 4>& slots = P.table.cornersOf(pos);
            float values[4];
            for (int sc = 0; sc < 4; ++sc) {
                // The square corner supplies the x and y bits and the side supplies the z bit: sc
                // 2 on side 1 is cube corner 6.
                const int corner = (sc & 1) | ((sc >> 1) << 1) | (side << 2);
                const int slot = slots[sc];
                // Up to eight cells share a corner. The first to arrive evaluates it, the others
                // reuse the value and so agree on whether the corner lies above or below the
                // iso-value.
                if (!P.cornerSet[slot]) {
                    if (nonLinearFit)
                        tree.getCornerValueAndGradient(ev, key, node, corner, x, coarser.data(), interior,
                                                       P.cornerValues[slot], P.cornerGradients[slot].coords);
                    else
                        P.cornerValues[slot] = tree.getCornerValue(ev, key, node, corner, x, coarser.data(), interior);
                    P.cornerSet[slot] = 1;
                }
                values[sc] = P.cornerValues[slot];
                // The corner is also a corner of the ancestors whose child the node is at that corner.
                OctNode* cur = node;
                int cs = s;
                // Runs even if the value was already set, because the node that set it may have
                // had other ancestors. Coarser leaves at this corner then use the finest value,
                // which keeps the cases consistent across depths. Halving gives the parent's
                // plane: a node with z = 5 has its top on plane 6, its parent with z = 2 has its
                // top on plane 3.
                while (cur->parent && inside(cur->parent) && cur->childIndex() == corner
                       && cur->parent->depth() >= tree.coarsestDepth) {
                    OctNode* parent = cur->parent;
                    cs >>= 1;
                    PlaneValueBuffers& PP = slice(parent->depth(), cs);
                    const int ps = PP.table.cornersOf(parent->serial)[sc];
                    PP.cornerValues[ps] = P.cornerValues[slot];
                    if (nonLinearFit)
                        PP.cornerGradients[ps] = P.cornerGradients[slot];
                    PP.cornerSet[ps] = 1;
                    cur = parent;
                }
            }
            // The slab steps later join this four-bit case with that of the opposite plane into
            // the cube case.
            P.mcIndex[pos - P.table.nodeOffset] = std::uint8_t(squareCaseIndex(values, iso));
        }
    }

    // --- vertices ------------------------------------------------------------
    double edgeRoot(float a0, float a1, float g0, float g1, double w, bool slabEdge) const
    {
        // Returns the crossing as a fraction of the edge, from 0 at the first corner to 1 at the
        // second.
        double t;
        if (nonLinearFit) {
            // Gradients are per unit length, so the edge width turns them into derivatives over
            // the fraction t.
            const double d0 = w * g0, d1 = w * g1;
            // Scales the end slopes so that their mean equals the rise, which lets a quadratic
            // meet both end values. With a0 = 0, a1 = 1, d0 = 1 and d1 = 3, B is 0.5 and the curve
            // is 0.5t + 0.5t², which is 1 at t = 1. For an iso-value of 0.5 the root is about
            // 0.618.
            const double B = double(a1 - a0) / ((d0 + d1) / 2);
            const double q[3] = {a0, B * d0, 3 * double(a1 - a0) - B * d1 - 2 * B * d0};
            double roots[2];
            const int n = realRoots(q, iso, 1e-6, roots);
            double sum = 0.0;
            int count = 0;
            for (int i = 0; i < n; ++i)
                if (roots[i] >= 0 && roots[i] <= 1) {
                    sum += roots[i];
                    ++count;
                }
            // If both roots lie on the edge their mean is taken, so an edge still gets a single
            // vertex. Without a root in range the midpoint is used.
            t = count ? sum / count : 0.5;
        } else if (a0 == a1) {
            // Equal ends leave the linear formula without a divisor. A vertical edge stops the
            // extraction, an edge in a plane takes the midpoint.
            if (slabEdge)
                fail("[ERROR] Not a zero-crossing root: %g %g\n", a0, a1);
            t = 0.5;
        } else {
            // Linear case: values -1 and 3 with an iso-value of 0 give 0.25.
            t = (iso - a0) / double(a1 - a0);
        }
        if (t < 0 || t > 1) {
            std::fprintf(stderr, "[WARNING] Bad average root: %f\n", t);
            std::fprintf(stderr, "\t(%f %f) (%f)\n", a0, a1, iso);
            // Keeps the vertex on its edge, so it cannot leave the cells that share the edge.
            t = std::min(1.0, std::max(0.0, t));
        }
        return t;
    }

    // Converts the position from the unit cube to input coordinates and, if a density table was
    // given, stores the depth sampled at the point as the vertex value.
    Vertex makeVertex(OctNode* node, const float unit[3])
    {
        Vertex v;
        float in[3];
        tree.unitToInput(unit, in);
        v.x = in[0];
        v.y = in[1];
        v.z = in[2];
        if (density) {
            OctNode* dn = node;
            // The density is sampled no deeper than node depth densityDepth + 1, so deeper nodes
            // are replaced by their ancestor there.
            while (dn->depth() - 1 > tree.densityDepth)
                dn = dn->parent;
            float depth, weight;
            tree.sampleDepthAndWeight(densityKey, dn, unit, *density, false, depth, weight);
            v.value = depth;
        }
        return v;
    }

    // The returned index is what polygons refer to. The counter follows the vertices appended here
    // and is passed on to addPolygon, which may add more.
    int addVertex(const Vertex& v)
    {
        const int index = mesh.appendOutOfCoreVertexLocked(v);
        ++vertexCounter;
        return index;
    }

    // The maps of depth d that hold the point with key coordinates c: the
    // slice when c lies on a plane of the depth, else the slab around it.
    IsoMaps* mapsAt(int d, const std::int64_t c[3])
    {
        // Width of a depth-d cell in key units, where a cell of the finest depth is 2 wide. With M
        // = 3 and d = 2 the width is 4, so z = 8 lies on plane 2 and z = 6 lies in layer 1.
        const std::int64_t size = std::int64_t(1) << (M + 1 - d);
        const int k = int(c[2] / size);
        if (c[2] % size == 0) {
            // Beyond the last plane of the sweep no buffer exists, and the caller skips the entry.
            if (k > planes(d))
                return nullptr;
            return &slice(d, k);
        }
        return &slab(d, k);
    }

    // Enters a new vertex into the maps of the coarser depths whose leaves
    // may have its edge on their boundary.
    void propagateVertex(OctNode* node, int edge, GridKey vkey, const VertexEntry& entry)
    {
        // Needs key to hold the blocks of this node. It first looks for the other cells around the
        // edge at the node's own depth, then climbs through the ancestors.
        const int o = edge >> 2;
        // The two axes across the edge. The low bits of the edge number tell on which side of the
        // node it lies along each of them.
        const int axes[2] = {o == 0 ? 1 : 0, o == 2 ? 1 : 2};
        const int bits[2] = {edge & 1, (edge >> 1) & 1};
        {
            const NeighbourKey3::Block& nb = key.level(node->depth());
            int r[3] = {0, 0, 0};
            bool interior = true;
            // q is a bit mask over the two axes: 1 and 2 are the cells across one face, 3 is the
            // diagonal one. If all three exist at this depth, no coarser leaf can touch the edge.
            for (int q = 1; q < 4 && interior; ++q) {
                r[axes[0]] = (q & 1) ? (bits[0] ? 1 : -1) : 0;
                r[axes[1]] = (q & 2) ? (bits[1] ? 1 : -1) : 0;
                if (!inside(neighbour(nb, r[0], r[1], r[2])))
                    interior = false;
            }
            if (interior)
                return;
        }
        std::int64_t c[3];
        unpackKey(vkey, c);
        OctNode* cur = node;
        while (cur->parent && cur->parent->depth() >= tree.coarsestDepth) {
            OctNode* A = cur->parent;
            const int d = A->depth();
            const std::int64_t size = std::int64_t(1) << (M + 1 - d);
            int dir[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                // Finds whether the edge lies on the low or high boundary of the ancestor. With a
                // cell width of 4 and an offset of 1 the bounds are 4 and 8, so a coordinate of 8
                // gives direction 1 and a coordinate of 6 gives 0.
                const std::int64_t lo = std::int64_t(A->offset(axes[k])) * size;
                if (c[axes[k]] == lo)
                    dir[k] = -1;
                else if (c[axes[k]] == lo + size)
                    dir[k] = 1;
            }
            // The edge runs inside this ancestor, so all cells around it are its descendants and
            // no coarser leaf needs the vertex.
            if (!dir[0] && !dir[1])
                return;
            const NeighbourKey3::Block& nb = key.level(d);
            bool anyLeaf = false, all = true;
            for (int q = 1; q < 4; ++q) {
                // Skips directions in which the edge does not lie on the ancestor's boundary.
                if (((q & 1) && !dir[0]) || ((q & 2) && !dir[1]))
                    continue;
                int r[3] = {0, 0, 0};
                r[axes[0]] = (q & 1) ? dir[0] : 0;
                r[axes[1]] = (q & 2) ? dir[1] : 0;
                const OctNode* n = neighbour(nb, r[0], r[1], r[2]);
                if (inside(n)) {
                    if (!n->children)
                        anyLeaf = true;
                } else {
                    all = false;
                }
            }
            if (anyLeaf)
                if (IsoMaps* maps = mapsAt(d, c))
                    maps->edgeVertices.emplace(vkey, entry);
            // With all the neighbours present at this depth, none of them is missing in favour of
            // a coarser leaf, so the climb can end. Otherwise the next depth up may hold that
            // leaf.
            if (all)
                return;
            cur = A;
        }
    }

    // Creates a vertex on each crossed in-plane edge of the side's leaves that has none yet. It
    // relies on the case indices and corner values from setSliceCorners for the same side.
    void setSliceIsoVertices(int d, int s, int side)
    {
        checkRange(d, s - side);
        PlaneValueBuffers& P = slice(d, s);
        int begin, end;
        sideRange(d, s, side, begin, end);
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            const int mc = P.mcIndex[pos - P.table.nodeOffset];
            if (!squareCaseCrossed(mc))
                continue;
            key.get(node, false);
            const std::array<int, 4>& corners = P.table.cornersOf(pos);
            const std::array<int, 4>& edges = P.table.edgesOf(pos);
            int o[3];
            node->offsets(o);
            const double w = node->width();
            for (int se = 0; se < 4; ++se) {
                if (!squareEdgeCrossed(mc, se))
                    continue;
                const int slot = edges[se];
                // The edge may have been handled by a neighbouring leaf or have received a finer
                // vertex through copySliceFromFiner. A second vertex here would open a crack.
                if (P.edgeSet[slot])
                    continue;
                const int e = sliceCubeEdge(se, side);
                const GridKey vkey = edgeKey(M, d, o, e);
                const int c0 = corners[kSquareEdgeStart[se]], c1 = corners[kSquareEdgeEnd[se]];
                // Only the gradient component along the edge matters to the root: x for square
                // edges 0 and 2, y for 1 and 3.
                const int axis = (se == 0 || se == 2) ? 0 : 1;
                const float g0 = nonLinearFit ? P.cornerGradients[c0][axis] : 0.0f;
                const float g1 = nonLinearFit ? P.cornerGradients[c1][axis] : 0.0f;
                const double t = edgeRoot(P.cornerValues[c0], P.cornerValues[c1], g0, g1, w, false);
                float unit[3];
                if (axis == 0) {
                    unit[0] = float((o[0] + t) * w);
                    unit[1] = float((o[1] + (se == 2 ? 1 : 0)) * w);
                } else {
                    unit[0] = float((o[0] + (se == 1 ? 1 : 0)) * w);
                    unit[1] = float((o[1] + t) * w);
                }
                unit[2] = float((o[2] + side) * w);
                VertexEntry entry;
                entry.vertex = makeVertex(node, unit);
                entry.index = addVertex(entry.vertex);
                // Flag, key and map entry belong together: the flag shows that the key is valid,
                // and the key must lead to a vertex in the map.
                P.edgeSet[slot] = 1;
                P.edgeKeys[slot] = vkey;
                P.edgeVertices[vkey] = entry;
                propagateVertex(node, e, vkey, entry);
            }
        }
    }

    // Does the same for the vertical edges of layer t. Corners must be ready on both planes: on
    // plane t for the cells above it, on plane t + 1 for the cells below it.
    void setSlabIsoVertices(int d, int t)
    {
        checkRange(d, t);
        PlaneValueBuffers& bottom = slice(d, t);
        PlaneValueBuffers& top = slice(d, t + 1);
        LayerValueBuffers& L = slab(d, t);
        const int begin = tree.sortedNodes.sliceBegin(d, t), end = tree.sortedNodes.sliceBegin(d, t + 1);
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            // The bottom case fills the low four bits and the top case the high four, matching
            // cube corners 0 to 3 and 4 to 7. Bottom 3 and top 1 give 3 + 16 = 19.
            const int cube = bottom.mcIndex[pos - bottom.table.nodeOffset] | (top.mcIndex[pos - top.table.nodeOffset] << 4);
            if (!cubeCaseCrossed(cube))
                continue;
            key.get(node, false);
            int o[3];
            node->offsets(o);
            const double w = node->width();
            const std::array<int, 4>& bc = bottom.table.cornersOf(pos);
            const std::array<int, 4>& tc = top.table.cornersOf(pos);
            const std::array<int, 4>& edges = L.table.edgesOf(pos);
            for (int sc = 0; sc < 4; ++sc) {
                // Vertical edge 8 + sc joins corner sc of the bottom square to corner sc of the
                // top one.
                const int e = 8 + sc;
                if (!cubeEdgeCrossed(cube, e))
                    continue;
                const int slot = edges[sc];
                if (L.edgeSet[slot])
                    continue;
                const GridKey vkey = edgeKey(M, d, o, e);
                const float g0 = nonLinearFit ? bottom.cornerGradients[bc[sc]][2] : 0.0f;
                const float g1 = nonLinearFit ? top.cornerGradients[tc[sc]][2] : 0.0f;
                const double r = edgeRoot(bottom.cornerValues[bc[sc]], top.cornerValues[tc[sc]], g0, g1, w, true);
                const float unit[3] = {float((o[0] + (sc & 1)) * w), float((o[1] + (sc >> 1)) * w), float((o[2] + r) * w)};
                VertexEntry entry;
                entry.vertex = makeVertex(node, unit);
                entry.index = addVertex(entry.vertex);
                L.edgeSet[slot] = 1;
                L.edgeKeys[slot] = vkey;
                L.edgeVertices[vkey] = entry;
                propagateVertex(node, e, vkey, entry);
            }
        }
    }

    // --- segments -------------------------------------------------------------
    void setSliceIsoEdges(int d, int s, int side)
    {
        // Turns the square cases of one side into segments between edge vertices, for the faces
        // lying in the plane. The vertices of that side must exist.
        checkRange(d, s - side);
        PlaneValueBuffers& P = slice(d, s);
        int begin, end;
        sideRange(d, s, side, begin, end);
        const int face = 4 + side;
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            const int slot = P.table.faceOf(pos);
            if (P.faceSet[slot])
                continue;
            const NeighbourKey3::Block& nb = key.get(node, false);
            const OctNode* across = neighbour(nb, 0, 0, side ? 1 : -1);
            // The children across the face describe it in more detail. They hand over their
            // segments by the ancestor loop below, and the empty slot tells setSlabIsoPolygons to
            // look for those instead.
            if (inside(across) && across->children)
                continue;
            const int mc = P.mcIndex[pos - P.table.nodeOffset];
            int se[4];
            FaceRecord rec;
            rec.count = squareSegments(mc, se);
            const std::array<int, 4>& edges = P.table.edgesOf(pos);
            for (int k = 0; k < rec.count; ++k) {
                const int e1 = edges[se[2 * k]], e2 = edges[se[2 * k + 1]];
                // A crossed edge without a vertex means that the case index and the edge flags
                // disagree, and no closed loop could come of it.
                if (!P.edgeSet[e1] || !P.edgeSet[e2])
                    fail("[ERROR] Edge not set 1: %d / %d\n", s, 1 << d);
                rec.segments[k] = {P.edgeKeys[e1], P.edgeKeys[e2]};
            }
            P.faceRecords[slot] = rec;
            P.faceSet[slot] = 1;
            OctNode* cur = node;
            int cs = s;
            // The face is part of the parent's face as long as the node lies on the same side of
            // its parent in z. If the parent's neighbour across has children too, no leaf of that
            // or a coarser depth lies there and the climb ends.
            while (cur->parent && cur->parent->depth() >= tree.coarsestDepth && ((cur->childIndex() >> 2) & 1) == side) {
                OctNode* parent = cur->parent;
                const OctNode* pa = neighbour(key.level(parent->depth()), 0, 0, side ? 1 : -1);
                if (inside(pa) && pa->children)
                    break;
                cs >>= 1;
                int po[3];
                parent->offsets(po);
                // The lookup creates the entry even if the face has no segments. That matters,
                // because setSlabIsoPolygons treats a missing entry as an error and an empty list
                // as an uncrossed face.
                std::vector<Segment>& list = slice(parent->depth(), cs).faceSegments[faceKey(M, parent->depth(), po, face)];
                for (int k = 0; k < rec.count; ++k)
                    list.push_back(rec.segments[k]);
                cur = parent;
            }
        }
    }

    // Does for the four side faces what setSliceIsoEdges does for faces in a plane. The vertices
    // of both planes and of the layer must be complete, as a side face borders on all three.
    void setSlabIsoEdges(int d, int t)
    {
        checkRange(d, t);
        PlaneValueBuffers& bottom = slice(d, t);
        PlaneValueBuffers& top = slice(d, t + 1);
        LayerValueBuffers& L = slab(d, t);
        const int begin = tree.sortedNodes.sliceBegin(d, t), end = tree.sortedNodes.sliceBegin(d, t + 1);
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            const NeighbourKey3::Block& nb = key.get(node, false);
            const int cube = bottom.mcIndex[pos - bottom.table.nodeOffset] | (top.mcIndex[pos - top.table.nodeOffset] << 4);
            const std::array<int, 4>& faceSlots = L.table.facesOf(pos);
            const std::array<int, 4>& zEdges = L.table.edgesOf(pos);
            const std::array<int, 4>& be = bottom.table.edgesOf(pos);
            const std::array<int, 4>& te = top.table.edgesOf(pos);
            for (int f = 0; f < 4; ++f) {
                const int se = kSideFaceSquareEdge[f];
                const int slot = faceSlots[se];
                if (L.faceSet[slot])
                    continue;
                const int axis = f >> 1, k = f & 1;
                const OctNode* across = axis == 0 ? neighbour(nb, k ? 1 : -1, 0, 0) : neighbour(nb, 0, k ? 1 : -1, 0);
                if (inside(across) && across->children)
                    continue;
                const int fc = faceCaseFromCubeCase(cube, f);
                int fe[4];
                FaceRecord rec;
                rec.count = squareSegments(fc, fe);
                // Square edges 0 and 2 of a side face lie in the bottom and top planes, 1 and 3
                // are vertical. For the +y face, edges 0 and 2 are edge 2 of their plane, edge 1
                // stands at corner 3 and edge 3 at corner 2.
                auto keyOf = [&](int e) -> GridKey {
                    if (e == 0 || e == 2) {
                        const int planeEdge = axis == 0 ? (k == 0 ? 3 : 1) : (k == 0 ? 0 : 2);
                        PlaneValueBuffers& P = e == 0 ? bottom : top;
                        const int es = (e == 0 ? be : te)[planeEdge];
                        if (!P.edgeSet[es])
                            fail("[ERROR] Edge not set 5: %d / %d\n", t, 1 << d);
                        return P.edgeKeys[es];
                    }
                    const int corner = axis == 0 ? (e == 1 ? k + 2 : k) : (e == 1 ? 1 + 2 * k : 2 * k);
                    const int es = zEdges[corner];
                    if (!L.edgeSet[es])
                        fail("[ERROR] Edge not set 3: %d / %d\n", t, 1 << d);
                    return L.edgeKeys[es];
                };
                for (int q = 0; q < rec.count; ++q)
                    rec.segments[q] = {keyOf(fe[2 * q]), keyOf(fe[2 * q + 1])};
                L.faceRecords[slot] = rec;
                L.faceSet[slot] = 1;
                OctNode* cur = node;
                // Climbs while the face stays on the boundary of the ancestor, this time tested on
                // the face's own axis. The layer of the ancestor is simply its z offset.
                while (cur->parent && cur->parent->depth() >= tree.coarsestDepth
                       && ((cur->childIndex() >> axis) & 1) == k) {
                    OctNode* parent = cur->parent;
                    const NeighbourKey3::Block& pb = key.level(parent->depth());
                    const OctNode* pa = axis == 0 ? neighbour(pb, k ? 1 : -1, 0, 0) : neighbour(pb, 0, k ? 1 : -1, 0);
                    if (inside(pa) && pa->children)
                        break;
                    int po[3];
                    parent->offsets(po);
                    std::vector<Segment>& list =
                        slab(parent->depth(), po[2]).faceSegments[faceKey(M, parent->depth(), po, f)];
                    for (int q = 0; q < rec.count; ++q)
                        list.push_back(rec.segments[q]);
                    cur = parent;
                }
            }
        }
    }

    // --- copies from the finer depth -------------------------------------------
    // A node's edge (slot of target) from the two finer edges that halve it
    // (s0 of half0, s1 of half1): when both hold a vertex, the two vertices
    // are paired in target and in each coarser buffer that forEachCoarser
    // hands to the pairing it is given; when one does, target takes that
    // vertex for the edge.
    template <class Buffers, class ForEachCoarser>
    void joinFinerEdge(Buffers& target, int slot, const Buffers& half0, int s0, const Buffers& half1, int s1,
                       ForEachCoarser&& forEachCoarser)
    {
        // The finer depth must have its vertices before this is called. If neither half has one,
        // the slot stays open.
        const bool set0 = half0.edgeSet[s0], set1 = half1.edgeSet[s1];
        if (set0 && set1) {
            const GridKey k0 = half0.edgeKeys[s0], k1 = half1.edgeKeys[s1];
            // With a crossing on each half, the ends of the whole edge lie on the same side of the
            // iso-value, so a coarser leaf sees no crossing there. Segments from its finer faces
            // can still end at these two vertices, and the pair lets the loop pass from one to the
            // other.
            auto pair = [&](IsoMaps& maps) {
                maps.vertexPairs[k0] = k1;
                maps.vertexPairs[k1] = k0;
            };
            pair(target);
            forEachCoarser(pair);
        } else if (set0 || set1) {
            const Buffers& half = set0 ? half0 : half1;
            const GridKey k = half.edgeKeys[set0 ? s0 : s1];
            auto it = half.edgeVertices.find(k);
            if (it == half.edgeVertices.end())
                fail("[ERROR] Couldn't find vertex in edge map\n");
            // The target takes the finer vertex under its own key instead of computing one on the
            // longer edge, so both depths share the same point.
            target.edgeVertices[k] = it->second;
            target.edgeKeys[slot] = k;
            target.edgeSet[slot] = 1;
        }
    }

    // Brings finer edge vertices into plane s for nodes that have children. It must run before
    // setSliceIsoVertices at this depth, which skips the slots filled here.
    void copySliceFromFiner(int d, int s, int side)
    {
        checkRange(d, s - side);
        PlaneValueBuffers& P = slice(d, s);
        // Plane s of this depth and plane 2s of the next finer one are the same plane in space.
        PlaneValueBuffers& F = slice(d + 1, 2 * s);
        int begin, end;
        sideRange(d, s, side, begin, end);
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || !node->children)
                continue;
            const std::array<int, 4>& edges = P.table.edgesOf(pos);
            for (int se = 0; se < 4; ++se) {
                const int slot = edges[se];
                if (P.edgeSet[slot])
                    continue;
                const int sc0 = kSquareEdgeStart[se], sc1 = kSquareEdgeEnd[se];
                // The two halves of an edge belong to the children at its end corners, and each
                // half has the same square edge number within its child.
                const OctNode* h0 = node->children + ((sc0 & 1) | ((sc0 >> 1) << 1) | (side << 2));
                const OctNode* h1 = node->children + ((sc1 & 1) | ((sc1 >> 1) << 1) | (side << 2));
                if (!inside(h0) || !inside(h1))
                    continue;
                const int s0 = F.table.edgesOf(h0->serial)[se], s1 = F.table.edgesOf(h1->serial)[se];
                joinFinerEdge(P, slot, F, s0, F, s1, [&](auto&& pair) {
                    // Fixed coordinates of the edge within the node: (y, z) or (x, z).
                    const int fixedAxis = (se == 0 || se == 2) ? 1 : 0;
                    const int fixedBit = (se == 2 || se == 1) ? 1 : 0;
                    const OctNode* cur = node;
                    int cs = s;
                    // The pair is also needed in coarser planes as long as the edge stays on an
                    // edge of the ancestor, so both the fixed in-plane coordinate and the z side
                    // have to match.
                    while (cur->parent && cur->parent->depth() >= tree.coarsestDepth
                           && ((cur->childIndex() >> fixedAxis) & 1) == fixedBit
                           && ((cur->childIndex() >> 2) & 1) == side) {
                        cs >>= 1;
                        pair(slice(cur->parent->depth(), cs));
                        cur = cur->parent;
                    }
                });
            }
        }
    }

    // Same transfer for vertical edges: children sc and sc + 4 hold the lower and upper half of
    // the edge at corner sc.
    void copySlabFromFiner(int d, int t)
    {
        checkRange(d, t);
        LayerValueBuffers& L = slab(d, t);
        // Needs both finer layers at once. Layers 2t and 2t + 1 differ in parity, so they can be
        // held together, provided that 2t + 2 has not been set up yet.
        LayerValueBuffers& F0 = slab(d + 1, 2 * t);
        LayerValueBuffers& F1 = slab(d + 1, 2 * t + 1);
        const int begin = tree.sortedNodes.sliceBegin(d, t), end = tree.sortedNodes.sliceBegin(d, t + 1);
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || !node->children)
                continue;
            const std::array<int, 4>& edges = L.table.edgesOf(pos);
            for (int sc = 0; sc < 4; ++sc) {
                const int slot = edges[sc];
                if (L.edgeSet[slot])
                    continue;
                const OctNode* h0 = node->children + sc;
                const OctNode* h1 = node->children + sc + 4;
                if (!inside(h0) || !inside(h1))
                    continue;
                const int s0 = F0.table.edgesOf(h0->serial)[sc], s1 = F1.table.edgesOf(h1->serial)[sc];
                joinFinerEdge(L, slot, F0, s0, F1, s1, [&](auto&& pair) {
                    const OctNode* cur = node;
                    // The edge remains on an edge of the ancestor while the x and y bits of the
                    // child index equal sc; the z bit does not matter.
                    while (cur->parent && cur->parent->depth() >= tree.coarsestDepth
                           && (cur->childIndex() & 3) == sc) {
                        pair(slab(cur->parent->depth(), cur->parent->offset(2)));
                        cur = cur->parent;
                    }
                });
            }
        }
    }

    // --- polygons ---------------------------------------------------------------
    void setSlabIsoPolygons(int d, int t)
    {
        // Collects the segments on the six faces of a leaf, chains them into closed loops of
        // vertex keys and passes each loop to addPolygon. Both planes and the layer must have
        // their segments.
        checkRange(d, t);
        PlaneValueBuffers& bottom = slice(d, t);
        PlaneValueBuffers& top = slice(d, t + 1);
        LayerValueBuffers& L = slab(d, t);
        const int begin = tree.sortedNodes.sliceBegin(d, t), end = tree.sortedNodes.sliceBegin(d, t + 1);
        const int n = planes(d);
        std::vector<Segment> segments;
        std::vector<GridKey> loop;
        std::vector<std::pair<int, Vertex>> polygon;
        for (int pos = begin; pos < end; ++pos) {
            OctNode* node = tree.sortedNodes.nodes[pos];
            if (!inside(node) || node->children)
                continue;
            int o[3];
            node->offsets(o);
            // Nodes past the extent covered by the sweep produce no polygons.
            if (o[0] >= n || o[1] >= n || o[2] >= n)
                continue;
            segments.clear();
            for (int f = 0; f < 6; ++f) {
                const int axis = f >> 1, side = f & 1;
                const FaceRecord* rec = nullptr;
                const std::vector<Segment>* list = nullptr;
                if (axis == 2) {
                    PlaneValueBuffers& P = side ? top : bottom;
                    const int slot = P.table.faceOf(pos);
                    if (P.faceSet[slot]) {
                        // A filled slot means that a leaf of this depth described the face.
                        // Otherwise finer leaves across it did, and their segments are in the map.
                        rec = &P.faceRecords[slot];
                    } else {
                        auto it = P.faceSegments.find(faceKey(M, d, o, f));
                        if (it == P.faceSegments.end())
                            fail("[ERROR] Invalid faces: %d  %d %d\n", pos, axis, side);
                        list = &it->second;
                    }
                } else {
                    const int slot = L.table.facesOf(pos)[kSideFaceSquareEdge[f]];
                    if (L.faceSet[slot]) {
                        rec = &L.faceRecords[slot];
                    } else {
                        auto it = L.faceSegments.find(faceKey(M, d, o, f));
                        if (it == L.faceSegments.end())
                            fail("[ERROR] Invalid faces: %d  %d %d\n", pos, axis, side);
                        list = &it->second;
                    }
                }
                // Segments are stored as seen on +x, -y and +z faces and are turned round on the
                // other three. The two cells at a face thus run along it in opposite directions,
                // which keeps neighbouring polygons consistently oriented.
                const bool asStored = (side == 1 && axis != 1) || (side == 0 && axis == 1);
                auto add = [&](const Segment& sgm) {
                    segments.push_back(asStored ? sgm : Segment(sgm.second, sgm.first));
                };
                if (rec)
                    for (int k = 0; k < rec->count; ++k)
                        add(rec->segments[k]);
                else
                    for (const Segment& sgm : *list)
                        add(sgm);
            }
            // One leaf can yield several loops, as each round removes only the segments of one of
            // them.
            while (!segments.empty()) {
                const Segment first = segments.back();
                segments.pop_back();
                loop.clear();
                GridKey cur = first.second;
                // Steps through vertex pairs use up no segment, so two partners could send the
                // walk back and forth without end. With 5 segments left the limit is 36 steps.
                std::size_t guard = 4 * (segments.size() + 4);
                while (cur != first.first) {
                    if (guard-- == 0)
                        fail("[ERROR] Failed to close loop [%d: %d %d %d] | (%d): %lld\n", d - 1, o[0], o[1], o[2], pos,
                             (long long)cur);
                    std::size_t k = 0;
                    // Segments are directed, so only one that starts at the current vertex
                    // continues the loop.
                    while (k < segments.size() && segments[k].first != cur)
                        ++k;
                    if (k < segments.size()) {
                        loop.push_back(cur);
                        cur = segments[k].second;
                        // Order among the remaining segments is irrelevant, so the last one fills
                        // the gap.
                        segments[k] = segments.back();
                        segments.pop_back();
                        continue;
                    }
                    // No segment goes on from here. On a boundary with finer cells the loop may
                    // have reached one of two crossings on a single edge of this leaf, and it
                    // continues from the other.
                    const GridKey* partner = nullptr;
                    for (IsoMaps* maps : {static_cast<IsoMaps*>(&bottom), static_cast<IsoMaps*>(&top), static_cast<IsoMaps*>(&L)}) {
                        auto it = maps->vertexPairs.find(cur);
                        if (it != maps->vertexPairs.end()) {
                            partner = &it->second;
                            break;
                        }
                    }
                    if (!partner)
                        fail("[ERROR] Failed to close loop [%d: %d %d %d] | (%d): %lld\n", d - 1, o[0], o[1], o[2], pos,
                             (long long)cur);
                    loop.push_back(cur);
                    cur = *partner;
                }
                // The start vertex closes the loop and goes in last, as the walk stops on reaching
                // it.
                loop.push_back(first.first);
                polygon.clear();
                for (GridKey k : loop) {
                    const VertexEntry* entry = nullptr;
                    // Vertices lie on one of the two planes or in the layer. Those created by
                    // finer leaves are found here too, because propagateVertex and the copy
                    // methods entered them.
                    for (IsoMaps* maps : {static_cast<IsoMaps*>(&bottom), static_cast<IsoMaps*>(&top), static_cast<IsoMaps*>(&L)}) {
                        auto it = maps->edgeVertices.find(k);
                        if (it != maps->edgeVertices.end()) {
                            entry = &it->second;
                            break;
                        }
                    }
                    if (!entry)
                        fail("[ERROR] Couldn't find vertex in edge map\n");
                    polygon.emplace_back(entry->index, entry->vertex);
                }
                addPolygon(mesh, polygon, polygonMesh, addBarycenter, vertexCounter);
            }
        }
    }

    // --- driver -------------------------------------------------------------------
    void processSlice(int d, int s)
    {
        // Copies come first so that finer vertices occupy their edge slots before this depth makes
        // its own. After that each step reads what the one before it wrote: corners, plane
        // vertices, plane segments, then the layer's vertices and segments, and last the polygons
        // of layer s - 1.
        if (d < D) {
            if (s >= 1)
                copySliceFromFiner(d, s, 1);
            if (s < planes(d))
                copySliceFromFiner(d, s, 0);
            copySlabFromFiner(d, s - 1);
        }
        if (s >= 1)
            setSliceCorners(d, s, 1);
        if (s < planes(d))
            setSliceCorners(d, s, 0);
        if (s >= 1)
            setSliceIsoVertices(d, s, 1);
        if (s < planes(d))
            setSliceIsoVertices(d, s, 0);
        if (s >= 1)
            setSliceIsoEdges(d, s, 1);
        if (s < planes(d))
            setSliceIsoEdges(d, s, 0);
        setSlabIsoVertices(d, s - 1);
        setSlabIsoEdges(d, s - 1);
        setSlabIsoPolygons(d, s - 1);
    }

    // Sweeps the planes at the finest depth and lets a coarser depth follow whenever one of its
    // planes coincides with the current one.
    void run()
    {
        const int c0 = tree.coarsestDepth;
        if (D < c0)
            return;
        // All depths are set up before any is processed, since the finest leaves already write
        // into the buffers of coarser ones.
        for (int d = D; d >= c0; --d) {
            setUpSlice(d, 0);
            setUpSlice(d, 1);
            setUpSlab(d, 0);
        }
        // Plane 0 has cells above it only, so there is no layer to finish and side 0 is enough.
        for (int d = D; d >= c0; --d) {
            if (d < D)
                copySliceFromFiner(d, 0, 0);
            setSliceCorners(d, 0, 0);
            setSliceIsoVertices(d, 0, 0);
            setSliceIsoEdges(d, 0, 0);
        }
        for (int h = 1; h <= planes(D); ++h) {
            int d = D, s = h;
            while (true) {
                processSlice(d, s);
                // An odd plane has no counterpart one depth up. At h = 4 depth D handles plane 4,
                // D - 1 plane 2 and D - 2 plane 1, where the chain ends.
                if ((s & 1) || d - 1 < c0)
                    break;
                --d;
                s >>= 1;
            }
            d = D;
            s = h;
            // Setting up the next planes waits for a second pass, because it overwrites buffers
            // the coarser depths still read. At h = 4, depth D - 1 copies from layers 2 and 3 of
            // depth D, and layer 4 would replace layer 2.
            while (true) {
                // After its last plane a depth needs no further buffers.
                if (s < planes(d)) {
                    setUpSlice(d, s + 1);
                    setUpSlab(d, s);
                }
                if ((s & 1) || d - 1 < c0)
                    break;
                --d;
                s >>= 1;
            }
        }
        memoryUsageMiB();
    }
};

void Octree::extractIsoSurface(const DensityTable* density, const ColourTable* colours, const std::vector<float>& x,
                               float isoValue, IsoMesh& mesh, bool nonLinearFit, bool addBarycenter, bool polygonMesh)
{
    (void)colours;
    std::unique_ptr<Extraction> e(
        new Extraction(*this, density, x, isoValue, mesh, nonLinearFit, addBarycenter, polygonMesh));
    e->run();
}

// Writes one loop to the mesh as a whole polygon, a fan around a new centre vertex, or a
// triangulation, and returns the number of faces written. vertexCounter changes only if a centre
// vertex is added.
int addPolygon(IsoMesh& mesh, const std::vector<std::pair<int, PlyValueVertex<float>>>& polygon, bool polygonMesh,
               bool addBarycenter, int& vertexCounter)
{
    const int n = int(polygon.size());
    std::vector<MeshVertexRef> refs;
    auto ref = [](int index) {
        MeshVertexRef r;
        r.index = index;
        // The index refers to the vertices appended out of core, as returned by
        // appendOutOfCoreVertexLocked.
        r.inCore = 0;
        return r;
    };
    if (polygonMesh) {
        // The loop is written backwards here, and the triangle branches below use the same
        // reversed orientation.
        for (int i = n - 1; i >= 0; --i)
            refs.push_back(ref(polygon[i].first));
        mesh.appendPolygonLocked(refs);
        return 1;
    }
    if (n < 3)
        return 0;
    if (n == 3) {
        refs = {ref(polygon[2].first), ref(polygon[1].first), ref(polygon[0].first)};
        mesh.appendPolygonLocked(refs);
        return 1;
    }
    if (addBarycenter) {
        // Looks for two vertices, not next to each other, that agree exactly in a coordinate. A
        // diagonal between them could run within a cell face, and the fan avoids such diagonals.
        bool shared = false;
        for (int i = 0; i < n && !shared; ++i)
            for (int j = i + 1; j < n && !shared; ++j) {
                // Neighbours in the loop are already joined by an edge, including the last vertex
                // with the first.
                if (j == i + 1 || (i == 0 && j == n - 1))
                    continue;
                const auto& a = polygon[i].second;
                const auto& b = polygon[j].second;
                if (a.x == b.x || a.y == b.y || a.z == b.z)
                    shared = true;
            }
        if (shared) {
            PlyValueVertex<float> c;
            double sx = 0, sy = 0, sz = 0, sv = 0;
            for (const auto& p : polygon) {
                sx += p.second.x;
                sy += p.second.y;
                sz += p.second.z;
                sv += p.second.value;
            }
            c.x = float(sx / n);
            c.y = float(sy / n);
            c.z = float(sz / n);
            c.value = float(sv / n);
            int index;
#pragma omp critical(PoissonBarycentre)
            {
                // Append and count share one critical section, so the counter stays correct when
                // several threads add centre vertices.
                index = mesh.appendOutOfCoreVertexLocked(c);
                ++vertexCounter;
            }
            for (int k = 0; k < n; ++k) {
                // Order k, centre, k + 1 runs along the loop edge from k + 1 back to k, which
                // matches the reversed orientation. The modulo closes the fan, so five vertices
                // give five triangles.
                refs = {ref(polygon[k].first), ref(index), ref(polygon[(k + 1) % n].first)};
                mesh.appendPolygonLocked(refs);
            }
            return n;
        }
    }
    std::vector<Point3f> points(n);
    for (int i = 0; i < n; ++i) {
        points[i][0] = polygon[i].second.x;
        points[i][1] = polygon[i].second.y;
        points[i][2] = polygon[i].second.z;
    }
    // Used for n above 3 when no fan was made. It works on positions, and the triangles refer to
    // places in the loop that are mapped back to mesh indices.
    MinimalAreaTriangulator triangulator;
    std::vector<TriangleIndices> triangles;
    triangulator.triangulate(points, triangles);
    for (const TriangleIndices& t : triangles) {
        refs = {ref(polygon[t[2]].first), ref(polygon[t[1]].first), ref(polygon[t[0]].first)};
        mesh.appendPolygonLocked(refs);
    }
    // A loop of n vertices splits into n - 2 triangles, for example three for a pentagon.
    return n - 2;
}

} // namespace Poisson
