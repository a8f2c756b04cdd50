// MobMRF and MobCudaMRF (emulated device) on a depth-hypothesis problem of
// the refinement's shape: 6 labels (5 hypotheses and unknown), 30 passes,
// smoothness weight 0.1. Reported per megapixel.
#include <benchmark/benchmark.h>

#include <omp.h>

#include <random>

#include "MobCuda/MobDeviceImage.h"
#include "Platform/Device/DeviceRuntime.h"
#include "UntitledProject/MobCudaMRF.h"
#include "UntitledProject/MobMRF.h"

namespace {

constexpr int kLabels = 6;

struct Problem {
    MobImage<float> cost, guide;
    Problem(int w, int h) : cost(w, h, 1, kLabels, -1.0f), guide(w, h, 1, kLabels, -1.0f)
    {
        // The fixed seed gives the same problem on every construction of one size, so repeated
        // runs solve the same input.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < kLabels; ++k) {
                    // The last label, 5, is the unknown one. Its cost of 0.1 is the ceiling of the
                    // others: u lies in [0, 1), so theirs lie above 0 and reach at most 0.1.
                    const bool unknown = k == kLabels - 1;
                    cost(x, y, 0, k) = unknown ? 0.1f : (1.0f - u(rng)) * 0.1f;
                    // The guide is a diagonal ramp from 0.3 to just under 0.7 plus noise of at
                    // most 0.05. At 1224 x 816, pixel (612, 408) gets 0.3 + 0.4 * 1020 / 2040 =
                    // 0.5 before noise.
                    guide(x, y, 0, k) = unknown ? 0.0f : 0.3f + 0.4f * static_cast<float>(x + y) / (w + h) + 0.05f * u(rng);
                }
    }
};

void BM_MobMRF(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 2 / 3;
    omp_set_num_threads(static_cast<int>(state.range(1)));
    const Problem problem(w, h);
    const float weight = 0.1f;
    for (auto _ : state) {
        // A new solver for each iteration keeps earlier labels out of the result, and puts its
        // set-up into the measured time.
        MobMRF mrf(w, h, kLabels);
        mrf.setDataCost(problem.cost);
        mrf.setIterations(30);
        mrf.setSmoothFunction(2, problem.guide, &weight, 1);
        mrf.optimize();
        benchmark::DoNotOptimize(mrf.getLabels().data());
    }
    state.counters["s_per_MP"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e6 / (w * h),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The second argument is the OpenMP thread count. Wall time is used because the main thread's CPU
// time would leave out the work of the other threads.
BENCHMARK(BM_MobMRF)->Args({1224, 1})->Args({1224, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MobCudaMRFEmulated(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 2 / 3;
    // Selected before the device images and the solver are made.
    Platform::Device::useEmulatedBackend();
    const Problem problem(w, h);
    // Made once, outside the loop, so the time covers the solver and not these copies.
    const MobDeviceImage<float> cost(problem.cost, true), guide(problem.guide, true);
    const float weight = 0.1f;
    for (auto _ : state) {
        MobCudaMRF mrf(w, h, kLabels);
        mrf.setDataCost(cost);
        mrf.setIterations(30);
        mrf.setSmoothFunction(2, guide, &weight, 1);
        mrf.optimize();
        benchmark::DoNotOptimize(mrf.getLabels().data());
    }
    state.counters["s_per_MP"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e6 / (w * h),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Platform::Device::useNoneBackend();
}
BENCHMARK(BM_MobCudaMRFEmulated)->Arg(612)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
