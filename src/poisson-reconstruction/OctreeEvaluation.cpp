// The implicit function at node centres and corners, and the iso-value.
#include "poisson-reconstruction/Octree.h"

#include "poisson-reconstruction/EvaluationStencils.h"
#include "poisson-reconstruction/PieceTable.h"

#include <cstdio>
#include <omp.h>

namespace Poisson {

// Folds the coefficients of the depths coarser than the deepest one into running sums, so that an
// entry at depth d stands for that depth together with the coarser ones. The evaluators below then
// need x at a node's own depth and this array one depth up, instead of a walk through all depths.
std::vector<float> Octree::coarserAccumulation(const std::vector<float>& x) const
{
    const int D = deepestDepth;
    // The array stops where depth D begins, so it can be indexed only with serials of coarser
    // nodes. The evaluators keep to this by reading it at depth d - 1.
    std::vector<float> c(sortedNodes.depthBegin(D), 0.0f);
    for (int d = coarsestDepth; d < D; ++d)
        for (int i = sortedNodes.depthBegin(d); i < sortedNodes.depthEnd(d); ++i)
            c[i] = x[i];
    // The depths must go up in order, because depth d builds on values of depth d - 1 that are
    // already accumulated. With coarsestDepth 2 and D 5 this runs for 3 and then 4.
    for (int d = coarsestDepth + 1; d < D; ++d)
        prolongValues(d, c.data());
    return c;
}

// Sums 27 neighbours at the node's depth, weighted by x, and 27 at the parent's depth, weighted by
// c. The caller must have run key.get on this node first, since both blocks are read from the key.
float Octree::getCenterValue(const EvaluationStencils& t, NeighbourKey3& key, OctNode* node, const float* x,
                             const float* c, bool interior) const
{
    // Coefficients of finer depths never enter the sum. For a node with children the call warns
    // and still returns the partial sum.
    if (node->children)
        std::fputs("[WARNING] getCenterValue assumes leaf node\n", stderr);
    const int d = node->depth();
    const NeighbourKey3::Block& nb = key.level(d);
    int io[3];
    node->offsets(io);
    double value = 0.0;
    for (int f = 0; f < 27; ++f) {
        const OctNode* j = nb[f];
        if (!inside(j))
            continue;
        double v;
        if (interior) {
            // For an interior node the weight depends only on the neighbour's position f, so a
            // prepared stencil replaces the product of three one-dimensional table values.
            v = t.same.value[EvaluationStencils::kCentre][f];
        } else {
            int jo[3];
            j->offsets(jo);
            v = t.centerValues(jo[0], io[0], 0) * t.centerValues(jo[1], io[1], 0) * t.centerValues(jo[2], io[2], 0);
        }
        value += x[j->serial] * v;
    }
    if (d > coarsestDepth) {
        const NeighbourKey3::Block& pb = key.level(d - 1);
        // The centre lies elsewhere within the parent for each of the eight children, so the
        // parent-depth stencils are chosen by child index.
        const int q = node->childIndex();
        for (int f = 0; f < 27; ++f) {
            const OctNode* K = pb[f];
            if (!inside(K))
                continue;
            double v;
            if (interior) {
                v = t.child[q].value[EvaluationStencils::kCentre][f];
            } else {
                int ko[3];
                K->offsets(ko);
                v = t.childCenterValues(ko[0], io[0], 0) * t.childCenterValues(ko[1], io[1], 0)
                    * t.childCenterValues(ko[2], io[2], 0);
            }
            value += c[K->serial] * v;
        }
    }
    return float(value);
}

// Same two-block sum as getCenterValue, taken at a corner. A null gradient skips the derivative
// work, which is how getCornerValue uses it.
void Octree::getCornerValueAndGradient(const EvaluationStencils& t, NeighbourKey3& key, OctNode* node, int corner,
                                       const float* x, const float* c, bool interior, float& valueOut,
                                       float gradient[3]) const
{
    const int d = node->depth();
    const NeighbourKey3::Block& nb = key.level(d);
    int io[3];
    node->offsets(io);
    // Grid index of the corner on each axis: bit 0 of corner steps in x, bit 1 in y, bit 2 in z. A
    // node at (3, 0, 2) with corner 5 gives (4, 0, 3).
    const int cc[3] = {io[0] + (corner & 1), io[1] + ((corner >> 1) & 1), io[2] + ((corner >> 2) & 1)};
    const int p = EvaluationStencils::kCorner0 + corner;
    double value = 0.0, g[3] = {0, 0, 0};
    const bool wantGradient = gradient != nullptr;
    for (int f = 0; f < 27; ++f) {
        const OctNode* j = nb[f];
        if (!inside(j))
            continue;
        const float xj = x[j->serial];
        if (interior) {
            value += xj * t.same.value[p][f];
            if (wantGradient)
                for (int a = 0; a < 3; ++a)
                    g[a] += xj * t.same.gradient[p][f][a];
        } else {
            int jo[3];
            j->offsets(jo);
            const double v0 = t.cornerValues(jo[0], cc[0], 0), v1 = t.cornerValues(jo[1], cc[1], 0),
                         v2 = t.cornerValues(jo[2], cc[2], 0);
            value += xj * v0 * v1 * v2;
            if (wantGradient) {
                // Product rule: each component takes the derivative table (last argument 1) on its
                // own axis and plain values on the other two.
                g[0] += xj * t.cornerValues(jo[0], cc[0], 1) * v1 * v2;
                g[1] += xj * v0 * t.cornerValues(jo[1], cc[1], 1) * v2;
                g[2] += xj * v0 * v1 * t.cornerValues(jo[2], cc[2], 1);
            }
        }
    }
    if (d > coarsestDepth) {
        const NeighbourKey3::Block& pb = key.level(d - 1);
        const int q = node->childIndex();
        for (int f = 0; f < 27; ++f) {
            const OctNode* K = pb[f];
            if (!inside(K))
                continue;
            const float ck = c[K->serial];
            if (interior) {
                value += ck * t.child[q].value[p][f];
                if (wantGradient)
                    for (int a = 0; a < 3; ++a)
                        g[a] += ck * t.child[q].gradient[p][f][a];
            } else {
                int ko[3];
                K->offsets(ko);
                const double v0 = t.childCornerValues(ko[0], cc[0], 0), v1 = t.childCornerValues(ko[1], cc[1], 0),
                             v2 = t.childCornerValues(ko[2], cc[2], 0);
                value += ck * v0 * v1 * v2;
                if (wantGradient) {
                    g[0] += ck * t.childCornerValues(ko[0], cc[0], 1) * v1 * v2;
                    g[1] += ck * v0 * t.childCornerValues(ko[1], cc[1], 1) * v2;
                    g[2] += ck * v0 * v1 * t.childCornerValues(ko[2], cc[2], 1);
                }
            }
        }
    }
    valueOut = float(value);
    if (wantGradient)
        for (int a = 0; a < 3; ++a)
            gradient[a] = float(g[a]);
}

float Octree::getCornerValue(const EvaluationStencils& t, NeighbourKey3& key, OctNode* node, int corner,
                             const float* x, const float* c, bool interior) const
{
    float v;
    getCornerValueAndGradient(t, key, node, corner, x, c, interior, v, nullptr);
    return v;
}

// Weighted mean of the function at node centres. Nodes without an entry in centreWeights, or with
// weight zero, add nothing to the mean.
float Octree::getIsoValue(const std::vector<float>& x, const DensityTable& centreWeights)
{
    const int D = deepestDepth;
    std::vector<float> v(sortedNodes.nodeCount(), 0.0f);
    const std::vector<float> c = coarserAccumulation(x);
    float S = 0.0f, W = 0.0f;
    const int threads = std::max(1, threadCount);
    // Deepest first, because a node with children takes its value from v at depth d + 1, which
    // must be complete by then.
    for (int d = D; d >= coarsestDepth; --d) {
        EvaluationStencils tables;
        tables.build(d - 1, dirichletBoundary);
        // key.get changes the key, so each thread works on its own.
        std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d));
        const int begin = sortedNodes.depthBegin(d), end = sortedNodes.depthEnd(d);
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : S, W)
        for (int i = begin; i < end; ++i) {
            OctNode* n = sortedNodes.nodes[i];
            if (!inside(n))
                continue;
            const float* w = centreWeights.find(n);
            if (n->children) {
                float s = 0.0f;
                for (int k = 0; k < 8; ++k)
                    s += v[n->children[k].serial];
                // A parent gets the mean of its eight children instead of an evaluation: four
                // children at 1 and four at 0 give 0.5. Leaves without a weight entry count as 0
                // here.
                v[i] = 0.125f * s;
            } else if (w) {
                NeighbourKey3& key = keys[omp_get_thread_num()];
                key.get(n, false);
                v[i] = getCenterValue(tables, key, n, x.data(), c.data(), isCentreInterior(n->parent));
            } else {
                v[i] = 0.0f;
            }
            if (w && !(*w == 0)) {
                S += *w * v[i];
                W += *w;
            }
        }
    }
    return W == 0.0f ? 0.0f : S / W;
}

// Mean of the function at the sample positions, one sample per leaf. Falls back to the
// centre-based version when there are no samples to use.
float Octree::getIsoValue(const std::vector<float>& x, const DensityTable& centreWeights, const SampleTable* samples)
{
    if (!samples || !hasPointSamples)
        return getIsoValue(x, centreWeights);
    const int D = deepestDepth;
    const std::vector<float> c = coarserAccumulation(x);
    const PieceTable pieces(2, std::max(0, D - 1), dirichletBoundary);
    const int threads = std::max(1, threadCount);
    std::vector<NeighbourKey3> keys(threads, NeighbourKey3(D));
    double sum = 0.0;
    long long count = 0;
    const int total = sortedNodes.nodeCount();
#pragma omp parallel for num_threads(threads) schedule(static) reduction(+ : sum, count)
    for (int i = 0; i < total; ++i) {
        OctNode* n = sortedNodes.nodes[i];
        if (!inside(n) || n->children)
            continue;
        const PointSample* ps = samples->find(n);
        // The weight only decides whether a sample counts, it does not scale it. Written as a
        // negated comparison, the test also drops NaN weights.
        if (!ps || !(ps->weight > 0))
            continue;
        NeighbourKey3& key = keys[omp_get_thread_num()];
        const NeighbourKey3::Block& nb = key.get(n, false);
        const int d = n->depth();
        // Node depth d corresponds to function level d - 1, hence d - 1 for the node's own block
        // and d - 2 for the parent's.
        auto value = [&](const OctNode* m, int l) {
            return pieces.value(l, m->offset(0), ps->position[0]) * pieces.value(l, m->offset(1), ps->position[1])
                   * pieces.value(l, m->offset(2), ps->position[2]);
        };
        double f = 0.0;
        for (int k = 0; k < 27; ++k)
            if (inside(nb[k]))
                f += x[nb[k]->serial] * value(nb[k], d - 1);
        if (d > coarsestDepth) {
            const NeighbourKey3::Block& pb = key.level(d - 1);
            for (int k = 0; k < 27; ++k)
                if (inside(pb[k]))
                    f += c[pb[k]->serial] * value(pb[k], d - 2);
        }
        sum += f;
        ++count;
    }
    if (count == 0)
        return getIsoValue(x, centreWeights);
    return float(sum / double(count));
}

} // namespace Poisson
