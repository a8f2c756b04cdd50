// The camera evidence on the graph and the optional debug labels.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/SpatialOrder.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationPicker.h"
#include "edge-preserving-meshing/TriangulationWorker.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Random.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VeskQuillon {

namespace {

// Lines of sight traced at once before their capacities are added.
constexpr std::size_t kChunkRays = 8192;
// Lines one thread traces in a row.
constexpr long kRayGrain = 64;
// Consecutive nodes whose capacities one thread adds: 2^kOwnerShift.
constexpr int kOwnerShift = 12;

// The thread (of owners) that adds the capacities of node's block: the
// blocks spread by a multiplicative hash, without a division per addition.
inline long ownerOf(std::int32_t node, std::uint64_t owners)
{
    const std::uint32_t block = std::uint32_t(node) >> kOwnerShift;
    return long((std::uint64_t(block * 2654435761u) * owners) >> 32);
}

// body(k) for k in [0, n) on every thread: as tasks of the team when called
// inside a parallel region (tiles cleaned at once, where a finished tile's
// threads would otherwise wait), else in a parallel loop of its own.
template <class Body>
void forEachOnThreads(long n, Body&& body)
{
    if (n <= 0)
        return;
    if (omp_in_parallel()) {
#pragma omp taskloop grainsize(1)
        for (long k = 0; k < n; ++k)
            body(k);
    } else {
#pragma omp parallel for schedule(dynamic, 1)
        for (long k = 0; k < n; ++k)
            body(k);
    }
}

} // namespace

void Reconstructor::computeGraphVisibility(Graph& graph, const TriangulationHelper& helper)
{
    const ReconstructorParameters& p = *mParameters;
    const double m = mTriangulation.computeMeanLengthSide(mVertices);
    if (m < kTiny)
        return;
    const double sigma = m * p.sigmaFactor;
    logStageStart("Computing graph visibility...");
    // The lines are traced on every thread; their capacities are then added
    // camera after camera and line by line, each node's by one thread, so
    // the graph's sums and arcs do not depend on the number of threads.
    const int owners = std::max(1, omp_in_parallel() ? omp_get_num_threads() : omp_get_max_threads());
    std::vector<std::vector<TriangulationWorker::Addition>> additions(kChunkRays);
    std::vector<char> traced(kChunkRays, 0);
    std::vector<std::pair<std::int32_t, float>> rays; // vertex and weight of one camera's lines
    long rayCount = 0;
    const Eigen::Index N = std::min<Eigen::Index>(mVertices.cols(), Eigen::Index(mVisibility.size()));
    // Each camera's lines in the Morton order of their vertices: lines traced
    // one after the other then cross nearby cells, which are still in cache.
    const std::vector<std::int32_t> order = mortonOrder(mVertices.leftCols(N));
    for (Eigen::Index camera = 0; camera < mCameras.cols() && !aborted(); ++camera) {
        const TriangulationWorker worker(mVertices, mCameras, mVisibility, mTriangulation, helper, graph, int(camera),
                                         p.visibilityWeight, p.visibilityWeight, sigma, 0.001);
        const std::string name = std::to_string(camera + 1) + " / " + std::to_string(mCameras.cols());
        if (p.verbosity > 1)
            VeskCore::logLine("Camera ", name, " computing...");
        if (!worker.checkParameters())
            break;
        rays.clear();
        for (const std::int32_t i : order)
            if (const VisibilityEntry* record = worker.findRecord(i))
                if (record->weight > 0.0f)
                    rays.emplace_back(i, record->weight);
        for (std::size_t begin = 0; begin < rays.size() && !aborted(); begin += kChunkRays) {
            const std::size_t count = std::min(kChunkRays, rays.size() - begin);
            const long grains = long((count + kRayGrain - 1) / kRayGrain);
            forEachOnThreads(grains, [&](long grain) {
                TriangulationPicker picker(mVertices, mCameras, helper, mTriangulation);
                std::vector<Crossing> crossings;
                const std::size_t end = std::min(count, std::size_t(grain + 1) * kRayGrain);
                for (std::size_t r = std::size_t(grain) * kRayGrain; r < end; ++r) {
                    const auto& ray = rays[begin + r];
                    traced[r] = worker.traceRay(picker, ray.first, ray.second, crossings, additions[r]);
                }
            });
            forEachOnThreads(owners, [&](long owner) {
                for (std::size_t r = 0; r < count; ++r)
                    for (const TriangulationWorker::Addition& a : additions[r])
                        if (ownerOf(a.node, std::uint64_t(owners)) == owner)
                            TriangulationWorker::apply(graph, a);
            });
            for (std::size_t r = 0; r < count; ++r)
                rayCount += traced[r] ? 1 : 0;
        }
        if (p.verbosity > 1)
            VeskCore::logLine("Camera ", name, " completed!");
        if (mProgressCallback)
            mProgressCallback();
    }
    mSummary.rays = rayCount;
    logStageDone();
    if (aborted() || p.debugPrefix.empty())
        return;

    logStageStart("Computing debug information...");
    const std::vector<Tetrahedron>& tets = mTriangulation.getTetrahedra();
    mDebugLabels.assign(tets.size(), Unclassified);
    for (std::size_t j = 0; j < tets.size(); ++j) {
        if (tets[j].isInfinite() || tets[j].computeSumLengthSides(mVertices) == 0.0)
            continue;
        const float h = graph.getSourceCapacity(std::int32_t(j));
        const float l = graph.getSinkCapacity(std::int32_t(j));
        std::int32_t label;
        if (l == 0.0f && h == 0.0f)
            label = Unset;
        else if (h == l)
            label = Unknown;
        else if (l > 0.0f && h == 0.0f)
            label = Inside;
        else if (l == 0.0f && h > 0.0f)
            label = Outside;
        else if (h < l)
            label = ProbablyInside;
        else if (h > l)
            label = ProbablyOutside;
        else {
            VESK_FAIL("Reconstructor::computeGraphVisibility - Invalid type.");
            continue;
        }
        mDebugLabels[j] = label;
    }
    logStageDone();
    saveDebugInformation();
}

void Reconstructor::saveDebugInformation()
{
    const ReconstructorParameters& p = *mParameters;
    if (p.debugPrefix.empty())
        return;
    logStageStart("Saving debug information...");
    int K = -1;
    for (std::int32_t l : mDebugLabels)
        K = std::max(K, int(l));
    if (K == -1)
        return;
    // The same colours on every run: the classic generator seeded with 0.
    Eigen::MatrixXi colours(3, K + 1);
    VeskCore::Random random(0);
    for (int c = 0; c <= K; ++c)
        for (int r = 0; r < 3; ++r)
            colours(r, c) = random.next() % 200 + 50;
    mTriangulation.exportTetrahedra(p.debugPrefix + "debug-all", mVertices, mDebugLabels, colours);
    const char* names[6] = {"debug-inside",  "debug-probably-inside", "debug-probably-outside",
                            "debug-outside", "debug-unknown",         "debug-unset"};
    for (int k = 0; k < 6; ++k) {
        std::vector<int> only(mDebugLabels.size(), -1);
        int count = 0;
        for (std::size_t j = 0; j < mDebugLabels.size(); ++j)
            if (mDebugLabels[j] == k) {
                only[j] = k;
                ++count;
            }
        if (count > 0)
            mTriangulation.exportTetrahedra(p.debugPrefix + names[k], mVertices, only, colours);
    }
    logStageDone();
}

} // namespace VeskQuillon
