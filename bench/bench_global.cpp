// Global against incremental orientation on the same synthetic problem, in
// one run: cameras on a grid above uneven ground (500 by default), tracks
// with 0.5 px noise and 5 % of the observations moved 20 to 60 px, a view
// match for every pair sharing 40 tracks. Each method starts from a fresh
// copy of the scene (the same data) and ends with the final adjustment of
// its largest cluster; the times include it, the scene's construction is
// not timed; "cpu s" is the processor time of the process over the same
// span (all threads), steadier than the wall clock on a busy machine.
// Accuracy: cameras oriented, median rotation error, largest centre error
// after the best similarity (share of the scene size), mean reprojection
// error in pixels.
//
// Run: bench_global [views] [--global-only] [--log]    (OMP_NUM_THREADS sets the threads;
// --log writes the orientation's log lines to standard error)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <list>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "ClusterScene.h"
#include "DozuViD/Clusterization/Linkage.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "DozuViD/GlobalPipeline/GlobalReconstruction.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/SettingsXml.h"

using namespace DozuViD;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of the whole process (all threads): on a busy machine it
// follows the work done more closely than the wall clock.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

ClusterTest::SceneOptions gridProblem(int views)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = views;
    o.dataset.cameraLayout = VeskTest::SyntheticCameraLayout::Grid;
    o.dataset.gridColumns = 25;
    o.dataset.gridSpacing = 2.0;
    o.dataset.gridHeight = 7.0;
    o.dataset.cameraHeightJitter = 0.5;
    o.dataset.targetJitter = 0.5;
    const int rows = (views + o.dataset.gridColumns - 1) / o.dataset.gridColumns;
    const double halfWidth = o.dataset.gridColumns * o.dataset.gridSpacing / 2.0 + 3.0;
    const double halfDepth = rows * o.dataset.gridSpacing / 2.0 + 2.5;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Box;
    o.dataset.pointExtent = Eigen::Vector3d(halfWidth, 1.5, halfDepth);
    // About 5 points per square metre of ground.
    o.dataset.numPoints = static_cast<int>(5.0 * 4.0 * halfWidth * halfDepth);
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    o.dataset.worldRotation = 0.3;
    o.noise.pixelSigma = 0.5;
    o.noise.outlierFraction = 0.05;
    o.minSharedTracks = 40;
    return o;
}

struct Outcome {
    const char* method = "";
    bool ok = false;
    std::size_t oriented = 0;
    std::size_t clusters = 0;
    double orientSeconds = 0.0; // the method itself
    double finalSeconds = 0.0;  // the final adjustment
    double cpu = 0.0;           // processor seconds of both
    ClusterTest::Alignment alignment;
    double reprojection = 0.0;
};

void measure(ClusterTest::ClusterScene& scene, ViewCluster* cluster, Outcome& out)
{
    std::vector<Camera*> estimated;
    std::vector<VeskTest::SyntheticCamera> truth;
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        for (const auto& c : cluster->getViews())
            if (c.get() == scene.cameras[i].get()) {
                estimated.push_back(c.get());
                truth.push_back(scene.trueCamera(i));
            }
    out.oriented = estimated.size();
    if (estimated.size() >= 3)
        out.alignment = ClusterTest::alignToTruth(estimated, truth);
    out.reprojection = ClusterTest::meanReprojectionError(estimated, scene.tracks, cluster);
}

Outcome runGlobal(const ClusterTest::SceneOptions& options, const VeskCore::Settings& settings)
{
    ClusterTest::ClusterScene scene(options);
    Outcome out;
    out.method = "global";
    const double cpu = cpuSeconds();
    const Clock::time_point start = Clock::now();
    GlobalReconstruction global(scene.matches, scene.cameras, &settings, nullptr);
    const GlobalReconstruction::ClusterList clusters = global.reconstruct(nullptr);
    out.orientSeconds = since(start);
    const GlobalReconstruction::Summary& s = global.getSummary();
    std::printf("  global stages (wall s / cpu s): relative poses %.2f / %.2f (%d of %d pairs), rotations %.2f / %.2f "
                "(%d passes, %d pairs), translations %.2f / %.2f (%d pairs, %d views), adjustments %.2f / %.2f "
                "(iterations %d, %d, %d, %d)\n",
                s.relativePoseSeconds, s.relativePoseCpuSeconds, s.posedPairs, s.matches, s.rotationSeconds,
                s.rotationCpuSeconds, s.rotationPasses, s.pairsAfterRotations, s.translationSeconds,
                s.translationCpuSeconds, s.pairsAfterTranslations, s.viewsAfterTranslations, s.adjustmentSeconds,
                s.adjustmentCpuSeconds, s.adjustmentIterations[0], s.adjustmentIterations[1],
                s.adjustmentIterations[2], s.adjustmentIterations[3]);
    out.clusters = clusters.size();
    if (!clusters.empty()) {
        const Clock::time_point final = Clock::now();
        clusters.front()->performFinalAdjustment(false);
        out.finalSeconds = since(final);
        out.cpu = cpuSeconds() - cpu;
        measure(scene, clusters.front(), out);
        out.ok = true;
    }
    for (ViewCluster* c : clusters)
        delete c;
    return out;
}

Outcome runIncremental(const ClusterTest::SceneOptions& options, const VeskCore::Settings& settings)
{
    ClusterTest::ClusterScene scene(options);
    Outcome out;
    out.method = "incremental";
    const double cpu = cpuSeconds();
    const Clock::time_point start = Clock::now();
    std::list<ViewCluster*> clusters;
    {
        Linkage linkage(nullptr, scene.matches, ViewCluster::CameraVector(scene.cameras), {}, &settings);
        clusters = linkage.run(nullptr);
    }
    out.orientSeconds = since(start);
    out.clusters = clusters.size();
    if (!clusters.empty()) {
        ViewCluster* largest = *std::max_element(clusters.begin(), clusters.end(),
                                                 [](ViewCluster* a, ViewCluster* b) { return a->size() < b->size(); });
        const Clock::time_point final = Clock::now();
        largest->performFinalAdjustment(false);
        out.finalSeconds = since(final);
        out.cpu = cpuSeconds() - cpu;
        measure(scene, largest, out);
        out.ok = true;
    }
    for (ViewCluster* c : clusters)
        delete c;
    return out;
}

void print(const Outcome& o, std::size_t views)
{
    std::printf("%-12s %4s %5zu/%-5zu %8zu %10.2f %9.2f %9.2f %9.2f %11.4f %10.4f %10.3f %9.3f\n", o.method,
                o.ok ? "ok" : "FAIL", o.oriented, views, o.clusters, o.orientSeconds, o.finalSeconds,
                o.orientSeconds + o.finalSeconds, o.cpu, o.alignment.medianRotationDegrees, o.alignment.maxRotationDegrees,
                o.alignment.sceneSize > 0.0 ? 100.0 * o.alignment.maxCentreError / o.alignment.sceneSize : 0.0,
                o.reprojection);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int views = 500;
    bool incremental = true;
    bool log = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--global-only") == 0)
            incremental = false;
        else if (std::strcmp(argv[i], "--log") == 0)
            log = true;
        else if (std::atoi(argv[i]) > 0)
            views = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [views] [--global-only] [--log]\n", argv[0]);
            return 2;
        }
    }
    VeskCore::LogListenerOStream logStream(&std::cerr);
    if (log)
        VeskCore::Logger::instance().addListener(&logStream, 100);
    const ClusterTest::SceneOptions options = gridProblem(views);
    int threads = 1;
#ifdef _OPENMP
    threads = omp_get_max_threads();
#endif
    {
        const Clock::time_point start = Clock::now();
        const ClusterTest::ClusterScene scene(options);
        std::size_t observations = 0, tracks = 0;
        for (const Point* t : scene.tracks)
            if (t) {
                ++tracks;
                observations += t->getObservations().size();
            }
        std::printf("problem: %d views on a grid, %zu tracks, %zu observations (%.1f per track), %zu view matches, "
                    "0.5 px noise, 5 %% outliers; %d threads; scene built in %.1f s\n",
                    views, tracks, observations, tracks ? double(observations) / double(tracks) : 0.0,
                    scene.matches.size(), threads, since(start));
    }

    VeskCore::SettingsXml settings;
    std::vector<Outcome> outcomes;
    outcomes.push_back(runGlobal(options, settings));
    if (incremental)
        outcomes.push_back(runIncremental(options, settings));

    std::printf("\n%-12s %4s %11s %8s %10s %9s %9s %9s %11s %10s %10s %9s\n", "method", "", "oriented", "clusters",
                "orient s", "final s", "total s", "cpu s", "median rot", "max rot", "centre %", "reproj px");
    for (const Outcome& o : outcomes)
        print(o, static_cast<std::size_t>(views));
    if (outcomes.size() == 2 && outcomes[0].ok && outcomes[1].ok) {
        const double g = outcomes[0].orientSeconds + outcomes[0].finalSeconds;
        const double n = outcomes[1].orientSeconds + outcomes[1].finalSeconds;
        std::printf("\nincremental / global time: %.1fx, processor time: %.1fx (goal: at least 10x at equal accuracy)\n",
                    g > 0.0 ? n / g : 0.0, outcomes[0].cpu > 0.0 ? outcomes[1].cpu / outcomes[0].cpu : 0.0);
    }
    if (log)
        VeskCore::Logger::instance().removeListener(&logStream);
    return outcomes.front().ok ? 0 : 1;
}
