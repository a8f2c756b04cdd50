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
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VeskQuillon {

namespace {

// Lines of sight traced at once before their capacities are added.
constexpr std::size_t kChunkRays = 8192;
// Lines one thread traces in a row.
constexpr std::size_t kRayGrain = 64;
constexpr std::size_t kChunkGrains = kChunkRays / kRayGrain;
// Vertices whose lines one thread gathers in a row.
constexpr std::size_t kGatherBlock = 16384;
// Consecutive nodes whose capacities one thread adds: 2^kOwnerShift.
constexpr int kOwnerShift = 12;

// The thread (of owners) that adds the capacities of node's block: the
// blocks spread by a multiplicative hash, without a division per addition.
inline std::size_t ownerOf(std::int32_t node, std::uint64_t owners)
{
    const std::uint32_t block = std::uint32_t(node) >> kOwnerShift;
    return std::size_t((std::uint64_t(block * 2654435761u) * owners) >> 32);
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

// One line of sight: the camera, the vertex and the vertex's weight.
struct Ray {
    std::int32_t camera;
    std::int32_t vertex;
    float weight;
};

// The additions of one chunk of lines, per grain of lines and per owner,
// and the lines traced per grain.
struct ChunkAdditions {
    std::vector<std::vector<TriangulationWorker::Addition>> lists; // grain * owners + owner
    std::vector<long> traced;                                      // per grain
};

} // namespace

void Reconstructor::computeGraphVisibility(Graph& graph, const TriangulationHelper& helper)
{
    const ReconstructorParameters& p = *mParameters;
    const double m = mTriangulation.computeMeanLengthSide(mVertices);
    if (m < kTiny)
        return;
    const double sigma = m * p.sigmaFactor;
    logStageStart("Computing graph visibility...");
    const Eigen::Index cameras = mCameras.cols();
    std::vector<std::unique_ptr<TriangulationWorker>> workers;
    for (Eigen::Index camera = 0; camera < cameras; ++camera)
        workers.push_back(std::make_unique<TriangulationWorker>(mVertices, mCameras, mVisibility, mTriangulation,
                                                                helper, graph, int(camera), p.visibilityWeight,
                                                                p.visibilityWeight, sigma, 0.001));
    long rayCount = 0;
    if (!workers.empty() && workers.front()->checkParameters()) {
        // Each camera's lines in the Morton order of their vertices (lines
        // traced one after the other then cross nearby cells, which are
        // still in cache), camera after camera.
        const Eigen::Index N = std::min<Eigen::Index>(mVertices.cols(), Eigen::Index(mVisibility.size()));
        const std::vector<std::int32_t> order = mortonOrder(mVertices.leftCols(N));
        // One pass over the vertices in blocks of that order: a vertex's
        // line for a camera is the one of its first record of the camera
        // (TriangulationWorker::findRecord), kept when its weight is
        // positive; each camera's lines then follow block after block.
        const std::size_t blocks = (order.size() + kGatherBlock - 1) / kGatherBlock;
        std::vector<std::vector<Ray>> blockRays(blocks * std::size_t(cameras)); // block * cameras + camera
#pragma omp parallel for schedule(dynamic, 1) if (blocks > 1)
        for (long b = 0; b < long(blocks); ++b) {
            std::vector<Ray>* lists = blockRays.data() + std::size_t(b) * std::size_t(cameras);
            const std::size_t end = std::min(order.size(), (std::size_t(b) + 1) * kGatherBlock);
            for (std::size_t k = std::size_t(b) * kGatherBlock; k < end; ++k) {
                const std::int32_t i = order[k];
                const VisibilityList& records = mVisibility[std::size_t(i)];
                for (std::size_t r = 0; r < records.size(); ++r) {
                    const VisibilityEntry& e = records[r];
                    if (Eigen::Index(e.camera) >= cameras || !(e.weight > 0.0f))
                        continue;
                    bool first = true;
                    for (std::size_t q = 0; q < r && first; ++q)
                        first = records[q].camera != e.camera;
                    if (first)
                        lists[e.camera].push_back(Ray{std::int32_t(e.camera), i, e.weight});
                }
            }
        }
        std::size_t total = 0;
        for (const std::vector<Ray>& list : blockRays)
            total += list.size();
        std::vector<Ray> rays;
        rays.reserve(total);
        std::vector<std::size_t> cameraEnd; // one past each camera's last line
        for (Eigen::Index camera = 0; camera < cameras; ++camera) {
            for (std::size_t b = 0; b < blocks; ++b) {
                std::vector<Ray>& list = blockRays[b * std::size_t(cameras) + std::size_t(camera)];
                rays.insert(rays.end(), list.begin(), list.end());
                std::vector<Ray>().swap(list);
            }
            cameraEnd.push_back(rays.size());
        }

        // The lines are traced on every thread; their capacities are added
        // line after line, each node's by one thread (its owner), so the
        // graph's sums and arcs do not depend on the number of threads. A
        // chunk's capacities are added while the next chunk is traced.
        const std::size_t owners =
            std::size_t(std::max(1, omp_in_parallel() ? omp_get_num_threads() : omp_get_max_threads()));
        const std::size_t chunks = (rays.size() + kChunkRays - 1) / kChunkRays;
        ChunkAdditions buffers[2];
        for (ChunkAdditions& b : buffers) {
            b.lists.resize(kChunkGrains * owners);
            b.traced.assign(kChunkGrains, 0);
        }
        const auto grainsOf = [&](std::size_t chunk) {
            const std::size_t count = std::min(kChunkRays, rays.size() - chunk * kChunkRays);
            return (count + kRayGrain - 1) / kRayGrain;
        };
        const auto trace = [&](std::size_t chunk, std::size_t grain) {
            ChunkAdditions& out = buffers[chunk & 1];
            for (std::size_t o = 0; o < owners; ++o)
                out.lists[grain * owners + o].clear();
            TriangulationPicker picker(mVertices, mCameras, helper, mTriangulation);
            std::vector<Crossing> crossings;
            std::vector<TriangulationWorker::Addition> additions;
            const std::size_t begin = chunk * kChunkRays + grain * kRayGrain;
            const std::size_t end = std::min(rays.size(), begin + kRayGrain);
            long traced = 0;
            for (std::size_t r = begin; r < end; ++r) {
                const Ray& ray = rays[r];
                if (r + 1 < end)
                    picker.prefetch(rays[r + 1].vertex);
                if (!workers[std::size_t(ray.camera)]->traceRay(picker, ray.vertex, ray.weight, crossings,
                                                                additions))
                    continue;
                ++traced;
                for (const TriangulationWorker::Addition& a : additions)
                    out.lists[grain * owners + ownerOf(a.node, owners)].push_back(a);
            }
            out.traced[grain] = traced;
        };
        const auto apply = [&](std::size_t chunk, std::size_t owner) {
            const ChunkAdditions& in = buffers[chunk & 1];
            const std::size_t grains = grainsOf(chunk);
            for (std::size_t g = 0; g < grains; ++g)
                for (const TriangulationWorker::Addition& a : in.lists[g * owners + owner])
                    TriangulationWorker::apply(graph, a);
        };
        std::size_t camera = 0; // the first camera not yet reported
        const auto report = [&](std::size_t done, bool starting) {
            for (; camera < cameraEnd.size() && cameraEnd[camera] <= done; ++camera) {
                if (p.verbosity > 1)
                    VeskCore::logLine("Camera ", std::to_string(camera + 1) + " / " + std::to_string(cameras), " completed!");
                if (mProgressCallback)
                    mProgressCallback();
            }
            if (starting && p.verbosity > 1 && camera < cameraEnd.size())
                VeskCore::logLine("Camera ", std::to_string(camera + 1) + " / " + std::to_string(cameras), " computing...");
        };
        report(0, true);
        if (chunks > 0 && !aborted())
            forEachOnThreads(long(grainsOf(0)), [&](long grain) { trace(0, std::size_t(grain)); });
        for (std::size_t chunk = 0; chunk < chunks && !aborted(); ++chunk) {
            // This chunk's owners first, then the next chunk's grains.
            const std::size_t next = chunk + 1 < chunks ? grainsOf(chunk + 1) : 0;
            forEachOnThreads(long(owners + next), [&](long item) {
                if (std::size_t(item) < owners)
                    apply(chunk, std::size_t(item));
                else
                    trace(chunk + 1, std::size_t(item) - owners);
            });
            const std::size_t grains = grainsOf(chunk);
            for (std::size_t g = 0; g < grains; ++g)
                rayCount += buffers[chunk & 1].traced[g];
            report(std::min(rays.size(), (chunk + 1) * kChunkRays), chunk + 1 < chunks);
        }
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
