// Divergence constraints of the normal field and the two-scale transfers
// between adjacent depths.
#include "poisson-reconstruction/Octree.h"

#include "poisson-reconstruction/FemStencils.h"
#include "poisson-reconstruction/MemoryMeter.h"
#include "poisson-reconstruction/UpsampleWeights.h"

#include <omp.h>

namespace Poisson {

namespace {

// Weights along one axis that tie a coarse function k to the finer ones at 2k - 1, 2k, 2k + 1 and
// 2k + 2. They hold away from the boundary, and the weight in space is the product of three.
const double kInteriorWeights[4] = {0.25, 0.75, 0.75, 0.25};

inline bool nonZero(const Point3f& n) { return !(n[0] == 0) || !(n[1] == 0) || !(n[2] == 0); }

// Picks the calling thread's own key and cache. The arrays are sized by the same count that
// num_threads requests, so the index stays in range.
int threadIndex() { return omp_get_thread_num(); }

// The 5 x 5 x 5 block of the last parent asked for: siblings follow each
// other in the sorted order.
struct ParentCache {
    // Null at first, so the first request fills the block. A hit compares only the pointer, so the
    // tree must not change while the cache is in use.
    const OctNode* parent = nullptr;
    OctNode* block[125];
    OctNode* const* get(NeighbourKey3& key, OctNode* p)
    {
        if (p != parent) {
            getNeighbours5(key, p, block);
            parent = p;
        }
        // The result points into the cache and is overwritten by the next request for another
        // parent, which is why each thread has its own.
        return block;
    }
};

} // namespace

// Adds to each depth d - 1 node in the unit cube the weighted values of the finer nodes around it.
// Calling it from fine to coarse carries contributions down through several depths, since each
// result is already in place when the next call reads it.
void Octree::restrictValues(int d, float* v) const
{
    if (d - 1 < coarsestDepth)
        return;
    // Stored depth d - 1 has 2^(d - 2) cells per axis across the unit cube, hence d - 2.
    const UpsampleWeights up(d - 2, dirichletBoundary);
    const int threads = std::max(1, threadCount);
    std::vector<NeighbourKey4> keys(threads, NeighbourKey4(d - 1));
    double interior[64];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                interior[(i * 4 + j) * 4 + k] = kInteriorWeights[i] * kInteriorWeights[j] * kInteriorWeights[k];
    const int begin = sortedNodes.depthBegin(d - 1), end = sortedNodes.depthEnd(d - 1);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int i = begin; i < end; ++i) {
        OctNode* K = sortedNodes.nodes[i];
        if (!inside(K))
            continue;
        NeighbourKey4& key = keys[threadIndex()];
        key.get(K, false);
        OctNode* fine[64];
        if (!getChildNeighbours4(key, d - 1, fine))
            continue;
        // Offsets at least three cells from the cube's faces allow the precomputed products; other
        // nodes need weights that depend on their offsets.
        const bool stencil = isStencilInterior(K);
        int ko[3];
        K->offsets(ko);
        double sum = 0.0;
        for (int f = 0; f < 64; ++f) {
            const OctNode* F = fine[f];
            if (!F)
                continue;
            double w;
            if (stencil) {
                w = interior[f];
            } else {
                int fo[3];
                F->offsets(fo);
                w = up(ko[0], fo[0]) * up(ko[1], fo[1]) * up(ko[2], fo[2]);
            }
            sum += w * v[F->serial];
        }
        // Each iteration writes only its own coarse node and reads only depth d, so the threads
        // need no locking. The sum joins what the node already holds.
        v[K->serial] += float(sum);
    }
}

namespace {

// The opposite transfer: each depth d node gathers from up to eight nodes at depth d - 1. Writing
// only to F keeps the threads apart, and the adder lets scalars and vectors share the loop.
template <class Value, class Add>
void prolong(const Octree& tree, int d, Value* v, Add add)
{
    if (d - 1 < tree.coarsestDepth)
        return;
    const UpsampleWeights up(d - 2, tree.dirichletBoundary);
    const int threads = std::max(1, tree.threadCount);
    std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d - 1));
    const int begin = tree.sortedNodes.depthBegin(d), end = tree.sortedNodes.depthEnd(d);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int i = begin; i < end; ++i) {
        OctNode* F = tree.sortedNodes.nodes[i];
        if (!inside(F))
            continue;
        OctNode* P = F->parent;
        const NeighbourKey3::Block& nb = keys[threadIndex()].get(P, false);
        const int c = F->childIndex();
        const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
        const bool stencil = isStencilInterior(P);
        int fo[3];
        F->offsets(fo);
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int e = 0; e < 2; ++e) {
                    // A child with bit 0 draws on the parent's cell and the one below it (-1, 0),
                    // a child with bit 1 on the parent's cell and the one above (0, 1).
                    const int rel[3] = {a - 1 + bits[0], b - 1 + bits[1], e - 1 + bits[2]};
                    const OctNode* K = nb[((rel[0] + 1) * 3 + rel[1] + 1) * 3 + rel[2] + 1];
                    if (!K)
                        continue;
                    double w;
                    if (stencil) {
                        // The index is the fine offset minus twice the coarse one, plus 1. For bit
                        // 0, rel = -1 gives index 3 and weight 0.25, while rel = 0 gives index 1
                        // and weight 0.75, so the weights on an axis sum to 1.
                        w = kInteriorWeights[bits[0] - 2 * rel[0] + 1] * kInteriorWeights[bits[1] - 2 * rel[1] + 1]
                            * kInteriorWeights[bits[2] - 2 * rel[2] + 1];
                    } else {
                        if (!inside(K))
                            continue;
                        int ko[3];
                        K->offsets(ko);
                        w = up(ko[0], fo[0]) * up(ko[1], fo[1]) * up(ko[2], fo[2]);
                    }
                    add(v[F->serial], v[K->serial], w);
                }
    }
}

} // namespace

void Octree::prolongValues(int d, float* v) const
{
    prolong(*this, d, v, [](float& out, float in, double w) { out += float(w * in); });
}

void Octree::prolongVectors(int d, Point3f* v) const
{
    prolong(*this, d, v, [](Point3f& out, const Point3f& in, double w) {
        for (int a = 0; a < 3; ++a)
            out[a] += float(w * in[a]);
    });
}

// Computes one constraint per node, pairing its function with the normals of all depths from
// coarsestDepth to the deepest. Normals of the same depth are summed directly, finer ones are
// collected in a one depth up and restricted, and coarser ones are prolonged in G and read from
// the depth above. Results are indexed by sorted position but neighbours by serial, so the nodes
// must already carry their positions as serials.
std::vector<float> Octree::computeConstraints(const NormalTable& normals)
{
    const int D = deepestDepth;
    const int total = sortedNodes.nodeCount();
    // The deepest depth receives nothing from finer normals and passes none on, so a and G stop
    // where it begins.
    const int coarseCount = sortedNodes.depthBegin(D);
    std::vector<float> b(total, 0.0f), a(coarseCount, 0.0f);
    memoryUsageMiB();
    const int threads = std::max(1, threadCount);

    // Same depth, and finer normals deposited one depth up.
    for (int d = D; d >= coarsestDepth; --d) {
        const IntegralTableSameDepth same(d - 1, dirichletBoundary, dirichletBoundary);
        const DivergenceStencil stencil = buildDivergenceStencil(same, false);
        IntegralTableParentChild pc;
        ChildDivergenceStencils childStencils;
        if (d > coarsestDepth) {
            pc = IntegralTableParentChild(d - 2, dirichletBoundary, dirichletBoundary);
            childStencils = buildChildDivergenceStencils(pc, true);
        }
        std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d));
        std::vector<ParentCache> parents(threads);
        const int begin = sortedNodes.depthBegin(d), end = sortedNodes.depthEnd(d);
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int i = begin; i < end; ++i) {
            OctNode* node = sortedNodes.nodes[i];
            if (!inside(node))
                continue;
            NeighbourKey3& key = keys[threadIndex()];
            OctNode* n5[125];
            getNeighbours5(key, node, n5);
            int io[3];
            node->offsets(io);
            const bool interior = isStencilInterior(node);
            double sum = 0.0;
            for (int j = 0; j < 125; ++j) {
                const OctNode* nj = n5[j];
                if (!inside(nj))
                    continue;
                const Point3f* nrm = normals.find(nj);
                if (!nrm)
                    continue;
                // Interior nodes see the same relative layout everywhere, so one stencil serves
                // them all; near the boundary the integral is evaluated from the actual offsets.
                if (interior) {
                    sum += stencil.values[j].dot(nrm->coords);
                } else {
                    int jo[3];
                    nj->offsets(jo);
                    sum += valueGradientIntegral(same, jo, io).dot(nrm->coords);
                }
            }
            b[i] += float(sum);
            const Point3f* own = normals.find(node);
            // A zero normal would add nothing, so skipping it saves up to 64 atomic updates. At
            // coarsestDepth there is no coarser depth to receive it.
            if (d > coarsestDepth && own && nonZero(*own)) {
                OctNode* const* p5 = parents[threadIndex()].get(key, node->parent);
                const int c = node->childIndex();
                const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
                const bool parentInterior = isStencilInterior(node->parent);
                // The stencils are ordered with x slowest, unlike childIndex, where x is the
                // lowest bit: child 1 has bits 1, 0, 0 and uses entry 4.
                const DivergenceStencil& cs = childStencils.children[(bits[0] * 2 + bits[1]) * 2 + bits[2]];
                // Four of the five cells per axis are visited, shifted by the child's bit: parent
                // offsets -2 to 1 for bit 0, -1 to 2 for bit 1.
                for (int x = bits[0]; x < bits[0] + 4; ++x)
                    for (int y = bits[1]; y < bits[1] + 4; ++y)
                        for (int z = bits[2]; z < bits[2] + 4; ++z) {
                            const int idx = (x * 5 + y) * 5 + z;
                            const OctNode* K = p5[idx];
                            if (!K)
                                continue;
                            double v;
                            if (parentInterior) {
                                v = cs.values[idx].dot(own->coords);
                            } else {
                                if (!inside(K))
                                    continue;
                                int ko[3];
                                K->offsets(ko);
                                // The coarse offsets come first, as in the last pass. Here the
                                // coarse node owns the constraint and the fine one the normal;
                                // there the roles are swapped, hence the other integral.
                                v = gradientValueIntegral(pc, ko, io).dot(own->coords);
                            }
#pragma omp atomic
                            // Nodes handled by different threads can share a coarse neighbour, so
                            // the addition must be atomic. Its order varies, and the rounding of
                            // the float sum may vary with it.
                            a[K->serial] += float(v);
                        }
            }
        }
        memoryUsageMiB();
    }

    // Carry the finer contributions down to the coarser depths.
    for (int d = D - 1; d > coarsestDepth; --d)
        restrictValues(d, a.data());
    // By now each entry of a includes the contributions passed down from all finer depths, so it
    // is added once.
    for (int i = 0; i < coarseCount; ++i)
        b[i] += a[i];
    std::vector<float>().swap(a);

    // Coarser normals, prolonged to every depth.
    std::vector<Point3f> G(coarseCount);
    for (int d = D - 1; d >= coarsestDepth; --d)
        for (int i = sortedNodes.depthBegin(d); i < sortedNodes.depthEnd(d); ++i) {
            const OctNode* n = sortedNodes.nodes[i];
            if (!inside(n))
                continue;
            // Nodes without a normal keep the zero vector and can still receive prolonged values
            // below.
            if (const Point3f* nrm = normals.find(n))
                G[i] = *nrm;
        }
    // Going from coarse to fine, each depth of G ends up holding its own normals plus all coarser
    // ones, expressed at that depth. The last pass therefore needs only depth d - 1, and G can end
    // before D.
    for (int d = coarsestDepth + 1; d <= D - 1; ++d)
        prolongVectors(d, G.data());

    for (int d = coarsestDepth + 1; d <= D; ++d) {
        const IntegralTableParentChild pc(d - 2, dirichletBoundary, dirichletBoundary);
        const ChildDivergenceStencils childStencils = buildChildDivergenceStencils(pc, false);
        std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d));
        std::vector<ParentCache> parents(threads);
        const int begin = sortedNodes.depthBegin(d), end = sortedNodes.depthEnd(d);
#pragma omp parallel for num_threads(threads) schedule(static)
        for (int i = begin; i < end; ++i) {
            OctNode* node = sortedNodes.nodes[i];
            if (!inside(node) || !node->parent)
                continue;
            NeighbourKey3& key = keys[threadIndex()];
            OctNode* const* p5 = parents[threadIndex()].get(key, node->parent);
            const int c = node->childIndex();
            const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
            const bool parentInterior = isStencilInterior(node->parent);
            const DivergenceStencil& cs = childStencils.children[(bits[0] * 2 + bits[1]) * 2 + bits[2]];
            int io[3];
            node->offsets(io);
            double sum = 0.0;
            for (int x = bits[0]; x < bits[0] + 4; ++x)
                for (int y = bits[1]; y < bits[1] + 4; ++y)
                    for (int z = bits[2]; z < bits[2] + 4; ++z) {
                        const int idx = (x * 5 + y) * 5 + z;
                        const OctNode* K = p5[idx];
                        // Also rejects null. The test covers the stencil case too, so G is read
                        // only for nodes in the unit cube.
                        if (!inside(K))
                            continue;
                        const Point3f& g = G[K->serial];
                        if (parentInterior) {
                            sum += cs.values[idx].dot(g.coords);
                        } else {
                            int ko[3];
                            K->offsets(ko);
                            sum += valueGradientIntegral(pc, ko, io).dot(g.coords);
                        }
                    }
            // Unlike the finer normals above, coarser ones are gathered by the receiving node, so
            // no atomic is needed.
            b[i] += float(sum);
        }
    }
    memoryUsageMiB();
    return b;
}

} // namespace Poisson
