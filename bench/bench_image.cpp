// Image operations per megapixel beside OpenCV: Gaussian blur with
// replicated borders, ZNCC from box-filter statistics, Euclidean distance
// transform. Items are pixels, so items per second read as pixels/s.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "MobCuda/MobImage.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "Platform/SystemInfo.h"
#include "VeskCore/Random.h"
#include "VeskCore/Threads/Threads.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageZNCCBuilder.h"

namespace {

// Both sides of every image here. The product kSide * kSide in sparseFeatures is computed in int,
// so it must stay below 2^31.
const int kSide = 1000; // one megapixel

// Whole grey values from 0 to 255 stored as floats. Equal seeds give equal images, which is how
// each pair of benchmarks works on the same input.
MobImage<float> noise(unsigned seed)
{
    MobImage<float> img(kSide, kSide, 1, 1, -1.0f);
    VeskCore::Random rng(seed);
    for (std::uint64_t i = 0; i < img.elementCount(); ++i)
        img.mData[i] = static_cast<float>(rng.next() % 256);
    return img;
}

// The Mat is only a header over the image's own memory: nothing is copied, and the image must
// outlive it. Rows come first, so the height precedes the width.
cv::Mat wrap(MobImage<float>& img) { return cv::Mat(img.mHeight, img.mWidth, CV_32F, img.mData); }

// Call it after the timing loop, when the iteration count is final; 50 iterations give 50 million
// items.
void perPixel(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * kSide * kSide); }

// The blurred image is a temporary of each pass, so creating and releasing it is part of the time.
void BM_BlurOurs(benchmark::State& state)
{
    MobImage<float> img = noise(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MobImageSymmetricConvolver::gaussianBlur(img, 1.6, 9).data());
    perPixel(state);
}

void BM_BlurOpenCV(benchmark::State& state)
{
    MobImage<float> img = noise(1);
    // Kept outside the loop, so OpenCV allocates the output in the first pass and reuses it
    // afterwards.
    cv::Mat out;
    for (auto _ : state) {
        cv::GaussianBlur(wrap(img), out, cv::Size(9, 9), 1.6, 1.6, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    perPixel(state);
}

void BM_ZnccOurs(benchmark::State& state)
{
    MobImage<float> x = noise(2), y = noise(3);
    // Done before the loop so that the pool's setup is not timed.
    MobImagePool::initialize();
    for (auto _ : state) {
        MobImage<float> mx = MobImageMeanCalculatorEx::compute(x, 7, true);
        MobImage<float> my = MobImageMeanCalculatorEx::compute(y, 7, true);
        // multiply works in place, so it gets a copy; x itself is needed again by build and by the
        // next pass.
        MobImage<float> xy = MobImage<float>::clone(x);
        xy.multiply(y);
        MobImage<float> mxy = MobImageMeanCalculatorEx::compute(xy, 7, false);
        MobImage<float> z =
            MobImageZNCCBuilder::build(x, mx.slice(0), mx.slice(1), y, my.slice(0), my.slice(1), mxy, 1e-4f, 1.0f);
        benchmark::DoNotOptimize(z.data());
    }
    perPixel(state);
}

// The same seeds as BM_ZnccOurs. The coefficient is put together from five 7 x 7 window means: of
// x, y, x * x, y * y and x * y.
void BM_ZnccOpenCV(benchmark::State& state)
{
    MobImage<float> xi = noise(2), yi = noise(3);
    cv::Mat x = wrap(xi), y = wrap(yi);
    const cv::Size w(7, 7);
    cv::Mat mx, my, mxx, myy, mxy, vx, vy, cov, rho;
    for (auto _ : state) {
        cv::boxFilter(x, mx, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        cv::boxFilter(y, my, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        cv::boxFilter(x.mul(x), mxx, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        cv::boxFilter(y.mul(y), myy, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        cv::boxFilter(x.mul(y), mxy, CV_32F, w, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
        // Variance as the mean of squares less the square of the mean: for values 1 and 3 that is
        // 5 - 4 = 1. The covariance below follows the same pattern.
        vx = mxx - mx.mul(mx);
        vy = myy - my.mul(my);
        cov = mxy - mx.mul(my);
        cv::Mat s;
        // The root of the product of the variances is the product of the standard deviations, the
        // divisor of the correlation.
        cv::sqrt(vx.mul(vy), s);
        cv::divide(cov, s, rho);
        benchmark::DoNotOptimize(rho.data);
    }
    perPixel(state);
}

MobImage<float> sparseFeatures()
{
    MobImage<float> img(kSide, kSide, 1, 1, -1.0f);
    // Everything starts below the 0.5 threshold, so only the pixels drawn next count as features.
    std::fill(img.mData, img.mData + img.elementCount(), 0.0f);
    VeskCore::Random rng(4);
    // Draws may hit the same pixel twice, so there are at most 2000 features, 0.2 % of the image.
    for (int i = 0; i < 2000; ++i)
        img.mData[(rng.next() * 32768 + rng.next()) % (kSide * kSide)] = 1.0f;
    return img;
}

// A thread-count argument: 0 is every CPU this process may use (pin the
// process with taskset to measure 2 or 8 cores).
int threadsOf(std::int64_t arg)
{
    // Negative arguments also select all usable CPUs.
    return arg > 0 ? static_cast<int>(arg) : Platform::usableCpuCount();
}

// Distances from a float image: the threshold, the transform and the square
// roots, on the given number of threads (0: all).
void BM_DistanceTransformOurs(benchmark::State& state)
{
    MobImage<float> img = sparseFeatures();
    VeskCore::Threads::setNumThreads(threadsOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MobImageDistanceTransformBuilder::build(img, 0.5f).data());
    // Without this, a benchmark that runs after the one-thread case would stay on one thread.
    VeskCore::Threads::setNumThreads(Platform::usableCpuCount());
    perPixel(state);
    // Reports the resolved number, so the case with argument 0 shows the real thread count.
    state.counters["threads"] = threadsOf(state.range(0));
}

void BM_DistanceTransformOpenCV(benchmark::State& state)
{
    MobImage<float> img = sparseFeatures();
    // Saved here and put back after the loop, since the setting applies to OpenCV as a whole.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(threadsOf(state.range(0)));
    cv::Mat mask, out;
    for (auto _ : state) {
        // The mask is 0 on features and 255 elsewhere, because distanceTransform measures to the
        // nearest zero pixel. The comparison is timed, as the threshold is part of our build call
        // too.
        cv::compare(wrap(img), 0.5, mask, cv::CMP_LT); // features are the zeros
        cv::distanceTransform(mask, out, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(threads);
    perPixel(state);
    state.counters["threads"] = threadsOf(state.range(0));
}

} // namespace

BENCHMARK(BM_BlurOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurOpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZnccOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZnccOpenCV)->Unit(benchmark::kMillisecond);
// Wall-clock time, because the processor time of the main thread alone would miss the work of the
// other threads.
BENCHMARK(BM_DistanceTransformOurs)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceTransformOpenCV)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
