// System rows of the screened Laplacian, the coarser-solution updates and
// the cascadic multigrid solve.
#include "poisson-reconstruction/Octree.h"

#include "poisson-reconstruction/FemStencils.h"
#include "poisson-reconstruction/MemoryMeter.h"
#include "poisson-reconstruction/PieceTable.h"
#include "poisson-reconstruction/SparseRowMatrix.h"

#include <algorithm>
#include <array>
#include <memory>
#include <omp.h>

namespace Poisson {

// The tables of one depth's rows.
struct RowTables {
    IntegralTableSameDepth same;
    IntegralTableParentChild parent;
    // Stands in for the exact integrals when isStencilInterior holds for the node; near the border
    // buildRows falls back to `same`.
    LaplacianStencil stencil;
    ChildLaplacianStencils childStencils;
};

// Nodes of depth d carry the functions of level d - 1, which is why the tables are made for d - 1
// and d - 2. The parent tables stay default-constructed at the coarsest depth; buildRows reads
// them under the same depth condition, so the two tests have to agree.
static void makeRowTables(RowTables& t, int d, int coarsestDepth, bool dirichlet)
{
    t.same = IntegralTableSameDepth(d - 1, dirichlet, dirichlet);
    t.stencil = buildLaplacianStencil(t.same);
    if (d > coarsestDepth) {
        t.parent = IntegralTableParentChild(d - 2, dirichlet, dirichlet);
        t.childStencils = buildChildLaplacianStencils(t.parent);
    }
}

// Per-axis values, at each point sample of one depth, of the functions at
// offsets -1, 0, +1 from the sample's node.
struct ScreeningValues {
    // Filled by getSliceMatrix so that the slices of a depth share one set; build() leaves it
    // alone, and getDepthMatrix uses a RowTables of its own.
    RowTables tables;
    int begin = 0;
    // Maps a node's position within the depth to its index in `values`, or -1 for a node without a
    // usable sample.
    std::vector<int> slot;
    // Entry axis * 3 + k is the 1D value on that axis of the function at offset k - 1 from the
    // sample's node. A 3D value is the product of three entries, one per axis.
    std::vector<std::array<double, 9>> values;

    // Evaluates the 1D functions once per sample, so that rows sharing a sample only multiply
    // stored numbers. Without point samples every slot stays -1 and find() returns null.
    void build(const Octree& tree, const SampleTable& samples, int d, const PieceTable& pieces)
    {
        begin = tree.sortedNodes.depthBegin(d);
        const int end = tree.sortedNodes.depthEnd(d);
        slot.assign(end - begin, -1);
        values.clear();
        if (!tree.hasPointSamples)
            return;
        for (int pos = begin; pos < end; ++pos) {
            const OctNode* n = tree.sortedNodes.nodes[pos];
            if (!inside(n))
                continue;
            const PointSample* ps = samples.find(n);
            if (!ps)
                continue;
            std::array<double, 9> v;
            for (int a = 0; a < 3; ++a)
                for (int k = 0; k < 3; ++k)
                    v[a * 3 + k] = pieces.value(d - 1, n->offset(a) + k - 1, ps->position[a]);
            slot[pos - begin] = int(values.size());
            values.push_back(v);
        }
    }
    const double* find(const OctNode* n) const
    {
        // The node must belong to the depth given to build(), since the slot index is its serial
        // minus that depth's first position. The returned pointer goes stale if build() runs
        // again.
        const int i = slot[n->serial - begin];
        return i < 0 ? nullptr : values[i].data();
    }
};

namespace {

// Builds the rows of the nodes at positions [begin, end) of depth d, row
// numbers and columns relative to `base`, and subtracts the coarser
// solution from their constraints.
void buildRows(Octree& tree, SampleTable& samples, int d, int begin, int end, int base, SparseRowMatrix& matrix,
               float* b, const float* m, const PieceTable& values, const RowTables& t, const ScreeningValues& sv)
{
    (void)values;
    const int threads = std::max(1, tree.threadCount);
    // getNeighbours5 works through a mutable key, so each thread gets its own.
    std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d));
    const bool screening = tree.hasPointSamples;
    // Without coarser values the rows are built the same way, but b is left untouched.
    const bool coarser = d > tree.coarsestDepth && m;
    // Holds the 5x5x5 neighbourhood of the last parent a thread met, so siblings handled one after
    // the other don't search for it again.
    struct ParentCache {
        const OctNode* parent = nullptr;
        OctNode* p5[125];
    };
    std::vector<ParentCache> parents(threads);
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int pos = begin; pos < end; ++pos) {
        OctNode* node = tree.sortedNodes.nodes[pos];
        if (!inside(node))
            continue;
        NeighbourKey3& key = keys[omp_get_thread_num()];
        OctNode* n5[125];
        getNeighbours5(key, node, n5);
        // This count is the room asked for; the number of entries really written replaces it once
        // the row is filled.
        int count = 0;
        for (int j = 0; j < 125; ++j)
            if (inside(n5[j]))
                ++count;
        const int row = pos - base;
        matrix.setRowSize(row, count);
        int io[3];
        node->offsets(io);

        // Sums, for each neighbour j, weight * B_i(p) * B_j(p) over the samples p near node i,
        // where B is a node's function. It has the same 125-entry layout as n5, so S[j] can be
        // added straight to the Laplacian entry.
        float S[125];
        if (screening) {
            std::fill(S, S + 125, 0.0f);
            // A sample stores values for functions up to one node away, so only the 27 nodes
            // around i can hold samples that touch row i.
            for (int x = 1; x < 4; ++x)
                for (int y = 1; y < 4; ++y)
                    for (int z = 1; z < 4; ++z) {
                        const OctNode* tn = n5[(x * 5 + y) * 5 + z];
                        if (!inside(tn))
                            continue;
                        const double* v = sv.find(tn);
                        if (!v)
                            continue;
                        const PointSample* s = samples.find(tn);
                        // i sits at (2, 2, 2); the sample's functions at t - 1 .. t + 1.
                        const float bi = float(v[0 * 3 + 3 - x] * v[1 * 3 + 3 - y] * v[2 * 3 + 3 - z]);
                        if (bi == 0.0f)
                            continue;
                        const float wb = s->weight * bi;
                        // The functions seen by the sample span t - 1 to t + 1. With x in 1..3, jx
                        // stays in 0..4, so S is not overrun.
                        for (int jx = x - 1; jx <= x + 1; ++jx)
                            for (int jy = y - 1; jy <= y + 1; ++jy)
                                for (int jz = z - 1; jz <= z + 1; ++jz)
                                    S[(jx * 5 + jy) * 5 + jz] +=
                                        wb * float(v[jx - x + 1] * v[3 + jy - y + 1] * v[6 + jz - z + 1]);
                    }
        }
        MatrixEntry* e = matrix.rowEntries[row];
        int written = 0;
        const bool interior = isStencilInterior(node);
        auto laplacian = [&](int j, const OctNode* nj) {
            // The stencil value depends on the relative position j alone; other nodes need the
            // integral for their actual offsets.
            if (interior)
                return t.stencil.values[j];
            int jo[3];
            nj->offsets(jo);
            return stiffnessIntegral(t.same, io, jo);
        };
        // Index 62 = (2 * 5 + 2) * 5 + 2 is the node itself. The diagonal takes entry 0, and the
        // loop below skips it so that it isn't stored twice.
        e[written++] = {pos - base, float(laplacian(62, node)) + (screening ? S[62] : 0.0f)};
        for (int j = 0; j < 125; ++j) {
            if (j == 62)
                continue;
            const OctNode* nj = n5[j];
            if (interior ? !nj : !inside(nj))
                continue;
            // Columns are relative to `base`. In a slice matrix, neighbours in other slices
            // therefore get columns that are negative or past the last row, which works because
            // solveDepthGS passes x + base from within the full vector.
            e[written++] = {nj->serial - base, float(laplacian(j, nj)) + (screening ? S[j] : 0.0f)};
        }
        matrix.rowSizes[row] = written;

        if (coarser) {
            ParentCache& pc = parents[omp_get_thread_num()];
            if (pc.parent != node->parent) {
                getNeighbours5(key, node->parent, pc.p5);
                pc.parent = node->parent;
            }
            OctNode* const* p5 = pc.p5;
            const int c = node->childIndex();
            const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
            const bool parentInterior = isStencilInterior(node->parent);
            const LaplacianStencil& cs = t.childStencils.children[(bits[0] * 2 + bits[1]) * 2 + bits[2]];
            double sum = 0.0;
            // On each axis a child overlaps four of the parent's five neighbour positions: 0..3
            // for bit 0, 1..4 for bit 1. Child 1 has bits {1, 0, 0}, so x runs over 1..4, y and z
            // over 0..3, and its stencil is number (1 * 2 + 0) * 2 + 0 = 4. The stencil order thus
            // differs from childIndex().
            for (int x = bits[0]; x < bits[0] + 4; ++x)
                for (int y = bits[1]; y < bits[1] + 4; ++y)
                    for (int z = bits[2]; z < bits[2] + 4; ++z) {
                        const int idx = (x * 5 + y) * 5 + z;
                        const OctNode* K = p5[idx];
                        if (!inside(K))
                            continue;
                        double lv;
                        if (parentInterior) {
                            lv = cs.values[idx];
                        } else {
                            int ko[3];
                            K->offsets(ko);
                            lv = stiffnessIntegral(t.parent, ko, io);
                        }
                        sum += m[K->serial] * lv;
                    }
            float correction = float(sum);
            // The screening part of the coarser solution comes from PointSample::value, which
            // already includes the sample's weight. updateSampleValues must have run for this
            // depth first, or stale values would enter b.
            if (screening) {
                float s2 = 0.0f;
                for (int x = 1; x < 4; ++x)
                    for (int y = 1; y < 4; ++y)
                        for (int z = 1; z < 4; ++z) {
                            const OctNode* tn = n5[(x * 5 + y) * 5 + z];
                            if (!inside(tn))
                                continue;
                            const double* v = sv.find(tn);
                            if (!v)
                                continue;
                            const double bi = v[0 * 3 + 3 - x] * v[1 * 3 + 3 - y] * v[2 * 3 + 3 - z];
                            s2 += float(bi) * samples.find(tn)->value;
                        }
                correction += s2;
            }
            // b is indexed by absolute position, unlike the matrix. The subtraction is done in
            // place, so building the same row twice in one solve would remove the coarser solution
            // twice.
            b[pos] -= correction;
        }
    }
}

} // namespace

// Builds all rows of depth d as one matrix whose columns start at 0. It also changes b when m is
// given, so call it once per depth and solve.
void Octree::getDepthMatrix(SampleTable& samples, int d, SparseRowMatrix& matrix, float* b, const float* m,
                            const PieceTable& values)
{
    if (d < 0 || d >= sortedNodes.levels)
        failRange("getDepthMatrix", d, 0);
    RowTables t;
    makeRowTables(t, d, coarsestDepth, dirichletBoundary);
    const int begin = sortedNodes.depthBegin(d), end = sortedNodes.depthEnd(d);
    matrix.resizeContiguous(end - begin, 125);
    ScreeningValues sv;
    sv.build(*this, samples, d, values);
    buildRows(*this, samples, d, begin, end, begin, matrix, b, m, values, t, sv);
}

void Octree::getSliceMatrix(SampleTable& samples, int d, int s, SparseRowMatrix& matrix, float* b, const float* m,
                            const PieceTable& values)
{
    if (d < 0 || d >= sortedNodes.levels || s < 0 || s >= (1 << d))
        failRange("getSliceMatrix", d, s);
    // The sample values and tables are kept between slices of one depth. The cache is keyed by
    // depth alone, so it must be reset when the samples or the tree change; solveSystem and
    // solveDepthGS do that.
    if (mScreeningDepth != d || !mScreening) {
        mScreeningDepth = d;
        mScreening = std::make_shared<ScreeningValues>();
        mScreening->build(*this, samples, d, values);
        makeRowTables(mScreening->tables, d, coarsestDepth, dirichletBoundary);
    }
    const RowTables& t = mScreening->tables;
    const int begin = sortedNodes.sliceBegin(d, s), end = sortedNodes.sliceBegin(d, s + 1);
    // Rows are stored in the order the backward colour sweep visits them.
    std::vector<int> order(end - begin);
    {
        int counts[28] = {};
        auto colour = [&](const OctNode* n) {
            // Reversing the colour puts colour 26 first; nodes that are not inside go last, in
            // bucket 27. Offsets (4, 2, 0) give colour 1 + 3 * 2 + 0 = 7 and so bucket 19.
            return inside(n) ? 26 - ((n->offset(0) % 3) + 3 * (n->offset(1) % 3) + 9 * (n->offset(2) % 3)) : 27;
        };
        for (int pos = begin; pos < end; ++pos)
            ++counts[colour(sortedNodes.nodes[pos])];
        int start[28], next = 0;
        // A counting sort: the running totals give each bucket's first storage place, and
        // positions within a bucket keep their order. Only the storage place changes; row numbers
        // remain pos - begin.
        for (int c = 0; c < 28; ++c) {
            start[c] = next;
            next += counts[c];
        }
        for (int pos = begin; pos < end; ++pos)
            order[pos - begin] = start[colour(sortedNodes.nodes[pos])]++;
    }
    matrix.resizeContiguous(end - begin, 125, order.data());
    buildRows(*this, samples, d, begin, end, begin, matrix, b, m, values, t, *mScreening);
}

// Stores in each sample of depth d the weighted distance of the coarser solution from 0.5 at the
// sample's position. Expects m at depth d - 1 to hold the sum of all coarser depths, as
// coarserUpkeep leaves it.
void Octree::updateSampleValues(SampleTable& samples, int d, const PieceTable& values, const float* m)
{
    if (!hasPointSamples || d - 1 < coarsestDepth)
        return;
    const int threads = std::max(1, threadCount);
    std::vector<NeighbourKey3> keys(threads, NeighbourKey3(d - 1));
    const int begin = sortedNodes.depthBegin(d), end = sortedNodes.depthEnd(d);
    // Nodes of depth d - 1 carry the functions of level d - 2.
    const int l = d - 2;
#pragma omp parallel for num_threads(threads) schedule(static)
    for (int pos = begin; pos < end; ++pos) {
        OctNode* node = sortedNodes.nodes[pos];
        if (!inside(node))
            continue;
        PointSample* s = samples.find(node);
        if (!s)
            continue;
        // The sample lies in `node` and hence in its parent, so the coarser functions are looked
        // up among the parent and its direct neighbours.
        const NeighbourKey3::Block& nb = keys[omp_get_thread_num()].get(node->parent, false);
        double x = 0.0;
        for (int k = 0; k < 27; ++k) {
            const OctNode* K = nb[k];
            if (!K)
                continue;
            int ko[3];
            K->offsets(ko);
            const double bv = values.value(l, ko[0], s->position[0]) * values.value(l, ko[1], s->position[1])
                              * values.value(l, ko[2], s->position[2]);
            if (bv != 0.0)
                x += m[K->serial] * bv;
        }
        s->value = float(x - 0.5) * s->weight;
    }
}

// Sorts the inside nodes of a slice into 27 groups by their offsets modulo 3. Two nodes of one
// group differ by at least 3 on some axis, while a row reaches 2 nodes away, so no row in a group
// refers to another's unknown and a group can be relaxed in parallel. The stored indices are
// relative to `begin`, matching the slice matrix's row numbers.
void Octree::colourSlice(int begin, int end, std::vector<std::vector<int>>& groups) const
{
    groups.assign(27, {});
    int counts[27] = {};
    for (int pos = begin; pos < end; ++pos) {
        const OctNode* n = sortedNodes.nodes[pos];
        if (inside(n))
            ++counts[(n->offset(0) % 3) + 3 * (n->offset(1) % 3) + 9 * (n->offset(2) % 3)];
    }
    for (int c = 0; c < 27; ++c)
        groups[c].reserve(counts[c]);
    for (int pos = begin; pos < end; ++pos) {
        const OctNode* n = sortedNodes.nodes[pos];
        if (inside(n))
            groups[(n->offset(0) % 3) + 3 * (n->offset(1) % 3) + 9 * (n->offset(2) % 3)].push_back(pos - begin);
    }
}

namespace {

// Prepares m and the samples for depth d and must run before its rows are built. Since x is added
// onto m, it may run only once per depth.
void coarserUpkeep(Octree& tree, SampleTable& samples, int d, const float* x, float* m, const PieceTable& values)
{
    if (d <= tree.coarsestDepth)
        return;
    // At the first depth above the coarsest there is nothing to prolong: with coarsestDepth 2, d =
    // 3 just adds x of depth 2 to the zeros in m, and d = 4 first prolongs to depth 3.
    if (d - 2 >= tree.coarsestDepth)
        tree.prolongValues(d - 1, m);
    const int begin = tree.sortedNodes.depthBegin(d - 1), end = tree.sortedNodes.depthEnd(d - 1);
    for (int i = begin; i < end; ++i)
        m[i] += x[i];
    if (tree.hasPointSamples)
        tree.updateSampleValues(samples, d, values, m);
}

} // namespace

int Octree::solveDepthCG(SampleTable& samples, int d, float* x, float* b, float* m, int iterations, double accuracy,
                         const PieceTable& values)
{
    coarserUpkeep(*this, samples, d, x, m, values);
    SparseRowMatrix matrix;
    getDepthMatrix(samples, d, matrix, b, d > coarsestDepth ? m : nullptr, values);
    const int n = matrix.rows;
    int r = 0;
    // Counts the rows that have entries; empty ones, such as those of nodes that are not inside,
    // add no unknowns.
    for (int i = 0; i < n; ++i)
        if (matrix.rowSizes[i])
            ++r;
    const long long full = (long long)(1 << (d - 1)) * (1 << (d - 1)) * (1 << (d - 1));
    // With the full grid present, no screening and no Dirichlet boundary, constants are in the
    // null space of the Laplacian and the solution is fixed only up to a constant. At d = 4 the
    // full grid has 8 * 8 * 8 = 512 nodes.
    const bool addMean = r == full && !hasPointSamples && !dirichletBoundary;
    // CG needs at most as many steps as unknowns in exact arithmetic. With k = 0 the solve is
    // skipped, though the matrix build above has already updated b.
    const int k = std::min(iterations, r);
    int done = 0;
    if (k > 0) {
        const int begin = sortedNodes.depthBegin(d);
        // The tolerance grows with the number of rows. The coarsest depth passes accuracy 0,
        // leaving the step count as the limit.
        done = matrix.solveCG(b + begin, k, x + begin, float(accuracy / 100000) * n, addMean, std::max(1, threadCount));
    }
    memoryUsageMiB();
    return done;
}

// Runs k Gauss-Seidel sweeps in a single pass over the slices, from the highest down, while
// keeping only a window of slice matrices in memory.
int Octree::solveDepthGS(SampleTable& samples, int d, float* x, float* b, float* m, int k, const PieceTable& values)
{
    coarserUpkeep(*this, samples, d, x, m, values);
    const int S = 1 << (d - 1);
    // With the front at f, the passes touch slices f to f + 2k - 2, so 2k - 1 matrices are enough,
    // or S if that is fewer.
    const int W = std::min(S, 2 * k - 1);
    // For k = 0, W is -1; the ring still needs one matrix, and the modulo a nonzero divisor.
    const int ring = std::max(1, W);
    std::vector<SparseRowMatrix> matrices(ring);
    std::vector<std::vector<std::vector<int>>> colours(W > 0 ? W : 0);
    const int threads = std::max(1, threadCount);
    // The front runs below 0 so the lowest slices get their remaining passes. With k = 3 and S = 8
    // it goes from 7 to -4, and slice 0 has its third pass at f = -4.
    for (int f = S - 1; f >= 2 - 2 * k; --f) {
        if (f >= 0 && f < S) {
            // Overwrites a slice that has had all its passes. With k = 3 and S = 8 the ring has 5
            // places: slice 5 gets its last pass at f = 1, and slice 0 takes its place at f = 0.
            getSliceMatrix(samples, d, f, matrices[f % ring], b, m, values);
            if (k > 0)
                colourSlice(sortedNodes.sliceBegin(d, f), sortedNodes.sliceBegin(d, f + 1), colours[f % W]);
        }
        if (k <= 0)
            continue;
        // Pass j works two slices behind pass j - 1. Rows couple slices at most 2 apart, so when
        // slice t gets pass j, slices t - 1 and t - 2 have finished pass j - 1, as in separate
        // full sweeps. This needs j to ascend, because slice t - 2 is relaxed in this same loop
        // just before t.
        for (int j = 0; j < k; ++j) {
            const int t = f + 2 * j;
            if (t < 0 || t >= S)
                continue;
            const int base = sortedNodes.sliceBegin(d, t);
            matrices[t % ring].relaxGS(colours[t % W], b + base, x + base, false, threads);
        }
    }
    memoryUsageMiB();
    // Frees the per-depth cache, which the next depth could not use.
    mScreening.reset();
    mScreeningDepth = -1;
    return k;
}

// Solves from the coarsest depth to the deepest, with b reduced at finer depths by what the
// coarser ones already explain. The result holds each depth's own coefficients, not their sum, and
// b is modified on the way.
std::vector<float> Octree::solveSystem(SampleTable& samples, std::vector<float>& b, bool showResidual, int iterations,
                                       int maxSolveDepth, int cgDepth, float accuracy)
{
    (void)showResidual;
    // Must come before maxSolveDepth is raised below: the table counts function levels, which are
    // one less than node depths.
    const PieceTable values(2, std::max(0, std::max(maxSolveDepth, deepestDepth - 1)), dirichletBoundary);
    iterations = std::max(iterations, 0);
    maxSolveDepth += 1;
    mScreening.reset();
    mScreeningDepth = -1;
    const int total = sortedNodes.nodeCount();
    // m stops before the deepest depth, since only depths coarser than the one being solved are
    // accumulated. Both vectors start at zero, which the additions in coarserUpkeep rely on.
    std::vector<float> x(total, 0.0f), m(sortedNodes.depthBegin(deepestDepth), 0.0f);
    for (int d = coarsestDepth; d <= deepestDepth; ++d) {
        const double t0 = secondsNow();
        if (d == coarsestDepth) {
            // The iteration limit is the node count of the depth, so the caller's `iterations` has
            // no effect here.
            solveDepthCG(samples, d, x.data(), b.data(), m.data(),
                         sortedNodes.depthEnd(d) - sortedNodes.depthBegin(d), 0.0, values);
        } else {
            // Depths beyond the limit get no iterations, so their coefficients in x stay zero.
            const int k = d > maxSolveDepth ? 0 : iterations;
            if (d > cgDepth)
                solveDepthGS(samples, d, x.data(), b.data(), m.data(), k, values);
            else
                solveDepthCG(samples, d, x.data(), b.data(), m.data(), k, accuracy, values);
        }
        solverReport("Depth[%d/%d]: %d\n", d - 1, deepestDepth - 1, sortedNodes.depthEnd(d) - sortedNodes.depthBegin(d));
        solverReport("\tEvaluated / Got / Solved in: %6.3f / %6.3f / %6.3f\t(%.3f MB)\n", 0.0, 0.0, secondsNow() - t0,
                     memoryUsageMiB());
    }
    return x;
}

} // namespace Poisson
