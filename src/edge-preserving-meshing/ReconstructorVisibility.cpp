// The camera evidence on the graph and the optional debug labels.
#include "edge-preserving-meshing/Reconstructor.h"

#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/MeshingConstants.h"
#include "edge-preserving-meshing/TriangulationHelper.h"
#include "edge-preserving-meshing/TriangulationWorker.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Random.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include <atomic>
#include <cmath>

namespace VeskQuillon {

namespace {

// Counts the rays of a worker before the pool deletes it, and reports the
// camera done.
class CountingWorker : public VeskCore::WorkerThread {
public:
    CountingWorker(TriangulationWorker* worker, std::atomic<long>& rays, const std::function<void()>& progress)
        : mWorker(worker), mRays(rays), mProgress(progress)
    {
        setAutoDelete(true);
    }
    ~CountingWorker() override { delete mWorker; }
    void run() override
    {
        mWorker->run();
        mRays += mWorker->getRayCount();
        if (mProgress)
            mProgress();
    }

private:
    TriangulationWorker* mWorker;
    std::atomic<long>& mRays;
    const std::function<void()>& mProgress;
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
    std::atomic<long> rays{0};
    {
        std::vector<VeskCore::WorkerThread*> workers;
        for (Eigen::Index i = 0; i < mCameras.cols(); ++i) {
            auto* worker = new TriangulationWorker(mVertices, mCameras, mVisibility, mTriangulation, helper, graph,
                                                   int(i), p.visibilityWeight, p.visibilityWeight, sigma, 0.001);
            worker->setVerbosity(p.verbosity);
            worker->setAbortFlag(mAbort);
            workers.push_back(new CountingWorker(worker, rays, mProgressCallback));
        }
        // Cameras see different numbers of points: one camera at a time per thread.
        VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Dynamic);
        pool.add(workers);
        pool.run();
    }
    mSummary.rays = rays;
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
