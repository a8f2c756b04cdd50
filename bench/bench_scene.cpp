// Scene model: a sparse cloud of one million points through the object
// stream, and its descriptors block (one keypoint per point) written and
// read back. Throughput is reported as bytes per second.
#include <benchmark/benchmark.h>

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "VeskCore/ObjectSystems/Stream.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// VESK_BENCH_POINTS replaces the default count; atoi turns text that is not a number into 0, which
// leaves the cloud empty.
const int kPoints = std::getenv("VESK_BENCH_POINTS") ? std::atoi(std::getenv("VESK_BENCH_POINTS")) : 1000000;
constexpr int kCameras = 20;

// One scene serves all five benchmarks, so whatever one of them does to the cloud is still there
// for the next. Members are destroyed in reverse order: the cloud's reference goes before the
// cameras its points were given.
struct BenchScene {
    DozuViD::PointCloud::CameraList cameras;
    VeskCore::Pointer0<DozuViD::PointCloud> cloud{new DozuViD::PointCloud};

    BenchScene()
    {
        VeskCore::InitTerm::executeInitializers();
        for (int c = 0; c < kCameras; ++c)
            cameras.emplace_back(new DozuViD::Camera);
        std::vector<float> descriptor(128, 0.088f);
        for (int i = 0; i < kPoints; ++i) {
            auto* p = new DozuViD::Point;
            // Coordinates follow from the index, so each run builds the same cloud: point 12345
            // lies at 12.345, 3.45, 2.0.
            p->setPosition(i * 0.001, (i % 1000) * 0.01, (i % 7) * 0.5);
            p->setColor(i % 256, 128, 7);
            // Points go round the cameras in turn: point 45 gets camera 5, and a million points
            // give each camera 50,000. The keypoint below must name this same camera.
            DozuViD::Camera* camera = cameras[static_cast<std::size_t>(i % kCameras)].get();
            p->addCamera(camera);
            p->addFeaturePoint(new DozuViD::FeaturePointFrame(cameras[static_cast<std::size_t>(i % kCameras)],
                                                              float(i % 4000), float(i % 3000), 1.5f, 30.0f,
                                                              descriptor.data(), 0.1f, true, 5));
            cloud->addPoint(p);
        }
    }
};

BenchScene& scene()
{
    // Built on the first call and reused afterwards.
    static BenchScene s;
    return s;
}

// Serves both as the timed work of BM_CloudStreamWrite and as the untimed preparation of
// BM_CloudStreamRead.
std::string saveCloud()
{
    VeskCore::OutStream out;
    out.insert(scene().cloud.get());
    std::ostringstream s;
    // BM_CloudStreamRead passes the same string to load; change both together.
    out.save(s, "Pelvar_0430", 2);
    return s.str();
}

void BM_CloudStreamToBuffer(benchmark::State& state)
{
    // Declared outside the loop because the total is the size from the last pass times the
    // iterations.
    std::uint64_t size = 0;
    for (auto _ : state) {
        VeskCore::OutStream out;
        out.insert(scene().cloud.get());
        char* bytes = nullptr;
        out.saveToBuffer(size, bytes, 2);
        // The caller owns the buffer, and freeing it is part of the measured time.
        delete[] bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_CloudStreamWrite(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string data = saveCloud();
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_CloudStreamRead(benchmark::State& state)
{
    const std::string data = saveCloud();
    for (auto _ : state) {
        VeskCore::InStream in;
        // The stream copies the data, so that copy is timed along with the load.
        std::istringstream s(data);
        if (!in.load(s, data.size(), "Pelvar_0430", 1))
            state.SkipWithError("load failed");
        // Loaded points refer to loaded cameras: release the cameras last.
        std::vector<VeskCore::Pointer0<VeskCore::Object>> keep;
        // The vector is declared after the stream object and is destroyed before it, inside the
        // timed pass.
        for (int i = 0; i < in.getNumObjects(); ++i)
            keep.emplace_back(in.getObjectAt(i));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}

void BM_DescriptorsWrite(benchmark::State& state)
{
    // Carries the last block written from one pass to the next. It is empty on the first pass,
    // which therefore needs a cloud that still has its keypoints.
    std::string block;
    for (auto _ : state) {
        state.PauseTiming();
        // Saving releases the keypoints, so from the second pass on they are reloaded from the
        // previous block, with the clock stopped.
        if (!scene().cloud->hasFeaturePointsForAllCameras()) {
            std::istringstream in(block);
            scene().cloud->loadPointsDescriptors(scene().cameras, in);
        }
        state.ResumeTiming();
        std::ostringstream out;
        scene().cloud->savePointsDescriptors(scene().cameras, out);
        block = out.str();
    }
    // The writer released the keypoints: bring them back for the reader.
    std::istringstream in(block);
    scene().cloud->loadPointsDescriptors(scene().cameras, in);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block.size()));
}

void BM_DescriptorsRead(benchmark::State& state)
{
    std::ostringstream out;
    // This test has to come before the save, which itself takes the keypoints away.
    if (!scene().cloud->hasFeaturePointsForAllCameras())
        state.SkipWithError("keypoints missing");
    scene().cloud->savePointsDescriptors(scene().cameras, out);
    const std::string block = out.str();
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the keypoints first makes each pass load into the same state. The last load
        // leaves them in place for whatever runs next.
        scene().cloud->releaseFeaturePoints();
        std::istringstream in(block);
        state.ResumeTiming();
        scene().cloud->loadPointsDescriptors(scene().cameras, in);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block.size()));
}

} // namespace

BENCHMARK(BM_CloudStreamToBuffer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CloudStreamWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CloudStreamRead)->Unit(benchmark::kMillisecond)->Iterations(3);
// Both descriptor benchmarks need the keypoints at their start and put them back at their end.
BENCHMARK(BM_DescriptorsWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DescriptorsRead)->Unit(benchmark::kMillisecond)->Iterations(3);
