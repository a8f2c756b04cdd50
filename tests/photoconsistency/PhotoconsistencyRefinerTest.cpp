#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "BumpySphereScene.h"
#include "support/TempFolder.h"
#include "MobCuda/DeviceSupport.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/TestSupport.h"
#include "Platform/SystemInfo.h"
#include "photoconsistency/PhotoconsistencyRefiner.h"
#include "photoconsistency/PhotometricMesh.h"
#include "support/Waiting.h"

namespace {

PhotoconsistencyOptions sphereOptions(const std::string& temp, int iterations)
{
    PhotoconsistencyOptions o;
    o.maxIterations = iterations;
    o.numberOfNeighbors = 4;
    o.maxClusterSize = 0;
    o.symmetricPairs = false;
    o.maxSimilarityError = 1.0f;
    o.tempPath = temp;
    return o;
}

BumpySphere::Options smallScene()
{
    BumpySphere::Options o;
    o.cameras = 6;
    o.width = 80;
    o.height = 60;
    o.focal = 100;
    o.subdivisions = 2;
    o.sparsePoints = 300;
    return o;
}

struct SphereRun {
    VeskTest::TempFolder folder{"sphere"};
    BumpySphere::Scene scene;
    PhotometricMesh mesh;
    std::atomic<bool> abort{false}, pause{false};
    explicit SphereRun(const BumpySphere::Options& o = BumpySphere::Options())
        : scene(o, folder.dir().string()), mesh(scene.startMesh())
    {
        // Every image operator opens one OpenMP team per run of rows: small
        // teams keep a loaded test machine from spinning them to a halt.
        omp_set_num_threads(std::min(2, omp_get_num_procs()));
        mesh.addCameras(scene.cameras());
    }
    std::int32_t refine(PhotoconsistencyOptions o, bool throwOnError = false)
    {
        PhotoconsistencyRefiner refiner(&mesh, o, &abort, &pause, nullptr);
        return refiner.run(throwOnError);
    }
    std::int32_t refine(int iterations) { return refine(sphereOptions(folder.dir().string(), iterations)); }
};

std::vector<OpenMesh::Vec3f> positions(const PhotometricMesh& mesh)
{
    std::vector<OpenMesh::Vec3f> p;
    for (auto v : mesh.vertices())
        p.push_back(mesh.point(v));
    return p;
}

} // namespace

TEST(PhotoconsistencyRefiner, RefinementApproachesTheTrueSurfaceAndNeverRecedes)
{
    // From the smoothed surface, in four runs of two passes each. Once at
    // the surface, a run may move within the images' noise (a tenth of a
    // pixel here), never back towards the start.
    SphereRun s;
    const double start = s.scene.meanDistance(s.mesh);
    double best = start;
    for (int run = 0; run < 4; ++run) {
        ASSERT_EQ(s.refine(2), 0);
        const double d = s.scene.meanDistance(s.mesh);
        EXPECT_LE(d, best + 0.05 * start) << "run " << run;
        best = std::min(best, d);
    }
    EXPECT_LT(s.scene.meanDistance(s.mesh), 0.6 * start) << start << " -> " << s.scene.meanDistance(s.mesh);
}

TEST(PhotoconsistencyRefiner, ALevelEndsOnceItsEnergyStopsFalling)
{
    // The two passes' energy against that of the two passes four before:
    // none before six passes, a rise is a negative decrease.
    struct Case {
        std::vector<double> energies;
        bool known;
        double decrease;
    };
    const Case cases[] = {{{5, 4, 3, 2, 1}, false, 0},
                          {{10, 10, 9, 9, 8, 8}, true, 0.2},
                          {{10, 30, 10, 30, 10, 30, 11, 29}, true, 0.0},
                          {{4, 4, 4, 4, 5, 5}, true, -0.25},
                          {{0, 0, 0, 0, 0, 0}, true, 0.0}};
    for (const Case& c : cases) {
        double d = -1;
        EXPECT_EQ(PhotoconsistencyRefiner::energyDecrease(c.energies, 4, d), c.known);
        if (c.known)
            EXPECT_NEAR(d, c.decrease, 1e-12);
    }

    // The most passes a threshold implies: those after which the step is
    // below that share of the first, never fewer than the rule compares.
    const std::pair<double, int> bounds[] = {{0.01, 228}, {0.5, 35}, {0.99, 6}, {0.0, 6}, {1.5, 6}};
    for (const auto& b : bounds) {
        const int n = PhotoconsistencyRefiner::passesUntilStepBelow(b.first, 4);
        EXPECT_EQ(n, b.second) << b.first;
        if (b.first > 0.0 && b.first < 1.0 && n > 6) {
            EXPECT_LT(std::pow(PhotoconsistencyRefiner::kStepDecay, n), b.first);
            EXPECT_GE(std::pow(PhotoconsistencyRefiner::kStepDecay, n - 1), b.first);
        }
    }

    // From the smoothed sphere: the energy rises under the first, long
    // steps, then falls, and the run ends where it falls by less than 2 %
    // over four passes, well before the most passes, nearer the surface.
    SphereRun s;
    const double start = s.scene.meanDistance(s.mesh);
    PhotoconsistencyOptions o = sphereOptions(s.folder.dir().string(), 80);
    o.convergenceThreshold = 0.02f;
    PhotoconsistencyRefiner refiner(&s.mesh, o, &s.abort, &s.pause, nullptr);
    ASSERT_EQ(refiner.run(false), 0);
    const std::vector<double>& e = refiner.energies();
    EXPECT_TRUE(refiner.converged());
    EXPECT_LT(e.size(), 80u);
    EXPECT_GT(e.size(), 6u);
    double last = 0;
    ASSERT_TRUE(PhotoconsistencyRefiner::energyDecrease(e, 4, last));
    EXPECT_LT(last, 0.02);
    EXPECT_LT(e.back() + e[e.size() - 2], e[0] + e[1]);
    EXPECT_LT(s.scene.meanDistance(s.mesh), 0.6 * start) << start << " -> " << s.scene.meanDistance(s.mesh);
    const std::string& message = refiner.summary().message;
    EXPECT_NE(message.find("refined in " + std::to_string(e.size()) + " iterations (the energy settled: "),
              std::string::npos)
        << message;
}

TEST(PhotoconsistencyRefiner, MovesThatRaiseTheEnergyAreUndone)
{
    // Steps far too long for the smoothed sphere raise its energy and carry
    // it further from the surface than it started. Undone, with shorter
    // steps after them, the run ends near the surface and lower in energy,
    // in as many passes.
    struct End {
        double distance, energy;
        std::size_t passes;
    };
    auto run = [](bool undo) {
        SphereRun s;
        PhotoconsistencyOptions o = sphereOptions(s.folder.dir().string(), 16);
        o.gradientStep = 0.5f;
        o.computeScore = true;
        o.undoRises = undo;
        PhotoconsistencyRefiner refiner(&s.mesh, o, &s.abort, &s.pause, nullptr);
        EXPECT_EQ(refiner.run(false), 0);
        const std::vector<double>& e = refiner.energies();
        return End{s.scene.meanDistance(s.mesh), e[e.size() - 1] + e[e.size() - 2], e.size()};
    };
    SphereRun fresh;
    const double start = fresh.scene.meanDistance(fresh.mesh);
    const End kept = run(false), undone = run(true);
    EXPECT_EQ(undone.passes, 16u);
    EXPECT_GT(kept.distance, start);
    EXPECT_LT(undone.distance, 0.5 * start) << start << " -> " << undone.distance;
    EXPECT_LT(undone.energy, kept.energy) << kept.energy << " -> " << undone.energy;
}

TEST(PhotoconsistencyRefiner, MomentumCarriesShortStepsNearerTheSurface)
{
    // Short steps descend slowly from the smoothed sphere: carrying on part
    // of the last move brings the surface nearer in as many passes. The
    // first pass has no last move, and moves the mesh as without momentum.
    auto after = [](float momentum, int passes) {
        SphereRun s;
        PhotoconsistencyOptions o = sphereOptions(s.folder.dir().string(), passes);
        o.gradientStep = 0.02f;
        o.momentum = momentum;
        EXPECT_EQ(s.refine(o), 0);
        return positions(s.mesh);
    };
    SphereRun truth;
    auto distance = [&truth](const std::vector<OpenMesh::Vec3f>& p) {
        for (auto v : truth.mesh.vertices())
            truth.mesh.point(v) = p[static_cast<std::size_t>(v.idx())];
        return truth.scene.meanDistance(truth.mesh);
    };
    EXPECT_EQ(after(0.6f, 1), after(0.0f, 1));
    const double plain = distance(after(0.0f, 8)), heavy = distance(after(0.6f, 8));
    EXPECT_LT(heavy, 0.8 * plain) << plain << " -> " << heavy;
}

TEST(PhotoconsistencyRefiner, NoisyCopyOfTheTrueSurfaceIsDenoised)
{
    SphereRun s;
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.04f);
    for (auto v : s.mesh.vertices()) {
        auto& p = s.mesh.point(v);
        const Eigen::Vector3d d(p[0], p[1], p[2]);
        p *= static_cast<float>(s.scene.radius(d.normalized())) + noise(rng);
    }
    const double before = s.scene.meanDistance(s.mesh);
    ASSERT_EQ(s.refine(6), 0);
    EXPECT_LT(s.scene.meanDistance(s.mesh), 0.6 * before);
}

TEST(PhotoconsistencyRefiner, PairsSideBySideMoveTheMeshAsOneThreadDoes)
{
    // Symmetric pairs give every pass twice the pairs, and the teams of
    // four run them side by side on the pass's shared z-buffers: the moved
    // vertices are those of one thread, bit for bit.
    SphereRun one, four;
    PhotoconsistencyOptions o = sphereOptions(one.folder.dir().string(), 3);
    o.symmetricPairs = true;
    omp_set_num_threads(1);
    ASSERT_EQ(one.refine(o), 0);
    o.tempPath = four.folder.dir().string();
    omp_set_num_threads(4);
    ASSERT_EQ(four.refine(o), 0);
    const auto a = positions(one.mesh), b = positions(four.mesh);
    ASSERT_EQ(a.size(), b.size());
    std::size_t moved = 0, differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        moved += std::abs(a[i].norm() - 1.0f) > 1e-4f;
        differ += a[i] != b[i];
    }
    EXPECT_GT(moved, a.size() / 2);
    EXPECT_EQ(differ, 0u);
}

class RefinerOnDevice : public EmulatedDevice {};

TEST_F(RefinerOnDevice, HostAndDevicePathsAgree)
{
    SphereRun host(smallScene()), device(smallScene());
    ASSERT_EQ(host.refine(2), 0);
    PhotoconsistencyOptions o = sphereOptions(device.folder.dir().string(), 2);
    o.deviceList = "0";
    backend->resetStatistics();
    ASSERT_EQ(device.refine(o), 0);
    EXPECT_GT(backend->launchCount("ZBufferStep2Kernel"), 0);
    EXPECT_GT(backend->launchCount("PhotometricGradientKernel"), 0);
    const auto a = positions(host.mesh), b = positions(device.mesh);
    ASSERT_EQ(a.size(), b.size());
    double worst = 0, moved = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, double((a[i] - b[i]).norm()));
        moved = std::max(moved, double(std::abs(a[i].norm() - 1.0f)));
    }
    EXPECT_GT(moved, 1e-3); // the passes did move the mesh
    EXPECT_LT(worst, 1e-4); // float summation order only
}

TEST_F(RefinerOnDevice, DeviceShortOfMemoryIsDisabledAndTheCpuTakesOver)
{
    SphereRun s(smallScene());
    backend->setFreeMemory(0, 1 << 20);
    LogCapture log;
    PhotoconsistencyOptions o = sphereOptions(s.folder.dir().string(), 1);
    o.deviceList = "0";
    EXPECT_EQ(s.refine(o), 0);
    EXPECT_TRUE(log.contains("Disable CUDA device: "));
    EXPECT_TRUE(log.contains(" (not enough device memory)"));
    EXPECT_TRUE(log.contains("All CUDA devices are disabled. Computation will run on CPU."));
    EXPECT_TRUE(log.contains("Computing photometric gradient (CPU)..."));
}

TEST(PhotoconsistencyRefiner, ResultCodes)
{
    struct Case {
        const char* name;
        std::int32_t code;
    };
    SphereRun s(smallScene());
    const std::string temp = s.folder.dir().string();
    {
        SCOPED_TRACE("cancelled");
        s.abort = true;
        EXPECT_EQ(s.refine(sphereOptions(temp, 1)), PhotoconsistencyRefiner::Cancelled);
        EXPECT_THROW(s.refine(sphereOptions(temp, 1), true), std::runtime_error);
        s.abort = false;
    }
    {
        SCOPED_TRACE("disk space: no folder for the image files");
        EXPECT_EQ(s.refine(sphereOptions("", 1)), PhotoconsistencyRefiner::NotEnoughDiskSpace);
    }
    {
        SCOPED_TRACE("host memory");
        Platform::setMemoryProvider([] { return std::uint64_t(1) << 20; });
        const std::int32_t code = s.refine(sphereOptions(temp, 1));
        Platform::setMemoryProvider({});
        EXPECT_EQ(code, PhotoconsistencyRefiner::NotEnoughHostMemory);
        EXPECT_EQ(hostMemoryFraction, 0.0f); // restored after the run
    }
    {
        SCOPED_TRACE("clusters: no camera sees the mesh");
        for (auto v : s.mesh.vertices())
            s.mesh.point(v) += OpenMesh::Vec3f(100, 0, 0);
        EXPECT_EQ(s.refine(sphereOptions(temp, 1)), PhotoconsistencyRefiner::NotEnoughClusters);
    }
    for (const Case& c : {Case{"computation success", 0}, Case{"computation cancelled", 1},
                          Case{"not enough clusters", 3}, Case{"not enough host memory", 4},
                          Case{"not enough device memory", 5}, Case{"not enough disk space", 6},
                          Case{"bad alloc: not enough host memory", 2}, Case{"not enough host memory ", 2}})
        EXPECT_EQ(PhotoconsistencyRefiner::resultCodeFromText(c.name), c.code) << c.name;

    PhotometricMesh lonely(s.scene.startMesh());
    lonely.addCameras({s.scene.cameras().front()});
    std::atomic<bool> no{false};
    PhotoconsistencyRefiner one(&lonely, sphereOptions(temp, 1), &no, &no, nullptr);
    EXPECT_EQ(one.run(true), PhotoconsistencyRefiner::Error); // no throw for one camera
}

TEST(PhotoconsistencyRefiner, PauseHoldsTheRunAndAbortEndsIt)
{
    SphereRun s(smallScene());
    s.pause = true;
    std::atomic<bool> done{false};
    std::int32_t code = -1;
    std::thread worker([&] {
        code = s.refine(3);
        done = true;
    });
    // Held: every thread of the run asleep at the pause, and the run not over.
    EXPECT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(2), [&] { return done.load(); }));
    EXPECT_FALSE(done.load());
    s.abort = true;
    s.pause = false;
    worker.join();
    EXPECT_EQ(code, PhotoconsistencyRefiner::Cancelled);
}

TEST(PhotoconsistencyRefiner, StatusLinesAndStepMeshes)
{
    SphereRun s(smallScene());
    PhotoconsistencyOptions o = sphereOptions(s.folder.dir().string(), 2);
    o.stepMeshOutput = true;
    o.debugFolder = s.folder.dir().string() + "/";
    o.forceScore = 1;
    LogCapture log;
    PhotoconsistencyRefiner refiner(&s.mesh, o, &s.abort, &s.pause, nullptr);
    ASSERT_EQ(refiner.run(false), 0);
    EXPECT_TRUE(std::filesystem::exists(s.folder.path("mesh_step_0001.ply")));
    EXPECT_TRUE(std::filesystem::exists(s.folder.path("mesh_step_0002.ply")));
    EXPECT_TRUE(log.contains("[2/2] Score: "));
    EXPECT_FALSE(log.contains("[1/2] Score: ")); // none after the first pass
    EXPECT_TRUE(log.contains("Clusterization: 6 cameras, "));

    struct Case {
        int from, to;
        double value;
        const char* line;
    };
    refiner.setIteration(4, 40);
    for (const Case& c : {Case{-1, -1, 0.25, "[5/40] Score: 0.250000"}, Case{3, -1, 1e300, "[5/40] Score: "},
                          Case{0, 0, std::numeric_limits<double>::max(), "[5/40] Score: 0 -> 0"}}) {
        LogCapture one;
        refiner.logStatus("Score:", true, false, false, c.from, c.to, c.value);
        EXPECT_TRUE(one.contains(c.line)) << c.line;
        EXPECT_EQ(one.contains(" -> "), c.from >= 0 && c.to >= 0);
    }
    LogCapture none;
    refiner.logStatus("Pair:", true, true, false, 1, 2, 0.0, false);
    EXPECT_FALSE(none.contains("Pair:"));
}
