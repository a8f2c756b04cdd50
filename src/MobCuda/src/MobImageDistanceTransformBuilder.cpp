#include "MobCuda/MobImageDistanceTransformBuilder.h"

#include "MobCuda/MobImageSquareRooter.h"
#include "MobCuda/MobImageThresholder.h"
#include "VeskCore/Assert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr float kFar = 1e9f; // the squared distance where no feature is found
constexpr float kNoFeature = std::numeric_limits<float>::infinity();
constexpr double kNone = std::numeric_limits<double>::infinity();

// Squared distance transform of one line (Felzenszwalb and Huttenlocher):
// out[i] = min over j of (i - j)^2 + f[j] for the n values f, of which those
// without a feature are kNone (kNone everywhere when all are). v (n) holds
// the parabolas of the lower envelope; zn and zd (n each) the left end of
// each one's range as the fraction zn / zd with zd > 0 (the first range
// starts at minus infinity). Every value is an integer below 2^53 and the
// fractions are compared by cross products, so all is exact; the ranges are
// those the quotients would give.
void envelope(const double* f, double* out, int n, int* v, double* zn, double* zd)
{
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (f[q] == kNone)
            continue;
        const double fq = f[q] + double(q) * q;
        if (k < 0) {
            k = 0;
            v[0] = q;
            continue;
        }
        double num = 0.0, den = 1.0;
        for (;;) {
            const int p = v[k];
            num = fq - (f[p] + double(p) * p);
            den = 2.0 * (q - p);
            // The intersection lies right of the range start of parabola k.
            if (k == 0 || num * zd[k] > zn[k] * den)
                break;
            --k;
        }
        ++k;
        v[k] = q;
        zn[k] = num;
        zd[k] = den;
    }
    if (k < 0) {
        std::fill(out, out + n, kNone);
        return;
    }
    for (int q = 0, j = 0; q < n; ++q) {
        while (j < k && zn[j + 1] < q * zd[j + 1])
            ++j;
        const double d = q - v[j];
        out[q] = d * d + f[v[j]];
    }
}

inline double squared(float a) { return double(a) * a; }

inline float clamped(double d2) { return d2 < kFar ? static_cast<float>(d2) : kFar; }

// The features of build's source: the two-level threshold at 0 and 255
// (undefined values stay), then initialize's test on that level.
struct SourceFeatures {
    const float* source;
    float threshold, undefined;
    float operator()(std::size_t i) const
    {
        const float v = source[i];
        const float level = v == undefined ? undefined : (v >= threshold ? 255.0f : 0.0f);
        return level < threshold ? kNoFeature : 0.0f;
    }
};

// Distance along an axis, in cells, over lines that lie next to each other:
// line i is a[i * stride .. i * stride + stride - 1]; only the cells begin ..
// end - 1 of every line are done. Features are 0, other cells kNoFeature on
// entry, or, with a source, as it gives them. Whole numbers of cells are
// exact floats.
void axisDistance(float* a, std::size_t lines, std::size_t stride, std::size_t begin, std::size_t end,
                  const SourceFeatures* source)
{
    if (source)
        for (std::size_t j = begin; j < end; ++j)
            a[j] = (*source)(j);
    for (std::size_t i = 1; i < lines; ++i) {
        float* cur = a + i * stride;
        const float* prev = cur - stride;
        if (source) {
            for (std::size_t j = begin; j < end; ++j)
                cur[j] = std::min((*source)(i * stride + j), prev[j] + 1.0f);
        } else {
            for (std::size_t j = begin; j < end; ++j)
                cur[j] = std::min(cur[j], prev[j] + 1.0f);
        }
    }
    for (std::size_t i = lines - 1; i-- > 0;) {
        float* cur = a + i * stride;
        const float* next = cur + stride;
        for (std::size_t j = begin; j < end; ++j)
            cur[j] = std::min(cur[j], next[j] + 1.0f);
    }
}

// Cells below which the passes stay on the calling thread; the width of the
// column stripes of the first pass (4 cache lines of floats).
constexpr std::size_t kParallelCells = std::size_t(1) << 15;
constexpr std::size_t kStripe = 64;

// One thread's line buffers: the values, the result and the envelope.
struct Lines {
    explicit Lines(std::size_t n) : f(n), out(n), zn(n), zd(n), v(n) {}
    void run(int n) { envelope(f.data(), out.data(), n, v.data(), zn.data(), zd.data()); }
    std::vector<double> f, out, zn, zd;
    std::vector<int> v;
};

} // namespace

void MobImageDistanceTransformBuilder::freeGrid()
{
    delete[] mPlaneDistance;
    mPlaneDistance = nullptr;
    mWidth = mHeight = mDepth = 0;
}

bool MobImageDistanceTransformBuilder::allocate(int width, int height, int depth)
{
    freeGrid();
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    const std::size_t cells = static_cast<std::size_t>(width) * height * depth;
    if (depth > 1)
        mPlaneDistance = new (std::nothrow) double[cells];
    if (depth > 1 && !mPlaneDistance) {
        freeGrid();
        return false;
    }
    mWidth = width;
    mHeight = height;
    mDepth = depth;
    return true;
}

void MobImageDistanceTransformBuilder::initialize(float* buffer, float threshold)
{
    const long n = static_cast<long>(mWidth) * mHeight * mDepth;
#pragma omp parallel for schedule(static) if (static_cast<std::size_t>(n) >= kParallelCells)
    for (long i = 0; i < n; ++i)
        // A NaN compares false and so counts as a feature.
        buffer[i] = buffer[i] < threshold ? kNoFeature : 0.0f;
}

// One row of the result: the clamped squared distances, or with mRoots their
// square roots where they differ from mUndefined (as MobImageSquareRooter).
void MobImageDistanceTransformBuilder::writeRow(float* row, const double* squares) const
{
    const std::size_t W = static_cast<std::size_t>(mWidth);
    if (!mRoots) {
        for (std::size_t x = 0; x < W; ++x)
            row[x] = clamped(squares[x]);
        return;
    }
    const float u = mUndefined;
    for (std::size_t x = 0; x < W; ++x) {
        const float v = clamped(squares[x]);
        row[x] = v != u ? std::sqrt(v) : v;
    }
}

// Every cell is computed by the same operations whatever the threads, so the
// result does not depend on them. The first pass runs along the first axis
// that is not the row (columns of a plane, z of a volume) in stripes of
// columns, one thread per stripe; the passes of whole lines share the lines
// out over the threads.
void MobImageDistanceTransformBuilder::propagate(float* buffer)
{
    const std::size_t W = static_cast<std::size_t>(mWidth), H = static_cast<std::size_t>(mHeight),
                      D = static_cast<std::size_t>(mDepth);
    const std::size_t longest = std::max(W, std::max(H, D));
    const bool threads = W * H * D >= kParallelCells;
    const SourceFeatures features{mSource, mThreshold, mUndefined};
    const SourceFeatures* source = mSource ? &features : nullptr;
    if (D == 1) {
        // Down the columns, then along each row.
        const long stripes = static_cast<long>((W + kStripe - 1) / kStripe);
#pragma omp parallel if (threads)
        {
#pragma omp for schedule(dynamic, 1)
            for (long s = 0; s < stripes; ++s)
                axisDistance(buffer, H, W, static_cast<std::size_t>(s) * kStripe,
                             std::min(W, static_cast<std::size_t>(s + 1) * kStripe), source);
            Lines line(longest);
#pragma omp for schedule(dynamic, 16) nowait
            for (long y = 0; y < static_cast<long>(H); ++y) {
                float* row = buffer + static_cast<std::size_t>(y) * W;
                for (std::size_t x = 0; x < W; ++x)
                    line.f[x] = squared(row[x]);
                line.run(mWidth);
                writeRow(row, line.out.data());
            }
        }
        return;
    }
    // Along z, then along y within each plane, then along each row.
    const std::size_t plane = W * H;
    const long stripes = static_cast<long>((plane + kStripe - 1) / kStripe);
    double* planeDistance = mPlaneDistance;
#pragma omp parallel if (threads)
    {
#pragma omp for schedule(dynamic, 1)
        for (long s = 0; s < stripes; ++s)
            axisDistance(buffer, D, plane, static_cast<std::size_t>(s) * kStripe,
                         std::min(plane, static_cast<std::size_t>(s + 1) * kStripe), source);
        Lines line(longest);
#pragma omp for schedule(dynamic, 16)
        for (long zx = 0; zx < static_cast<long>(D * W); ++zx) {
            const std::size_t z = static_cast<std::size_t>(zx) / W, x = static_cast<std::size_t>(zx) % W;
            const std::size_t first = z * plane + x;
            for (std::size_t y = 0; y < H; ++y)
                line.f[y] = squared(buffer[first + y * W]);
            line.run(mHeight);
            for (std::size_t y = 0; y < H; ++y)
                planeDistance[first + y * W] = line.out[y];
        }
#pragma omp for schedule(dynamic, 16) nowait
        for (long row = 0; row < static_cast<long>(D * H); ++row) {
            const double* in = planeDistance + static_cast<std::size_t>(row) * W;
            std::copy(in, in + W, line.f.begin());
            line.run(mWidth);
            writeRow(buffer + static_cast<std::size_t>(row) * W, line.out.data());
        }
    }
}

void MobImageDistanceTransformBuilder::compute(float* buffer, int width, int height, int depth, float threshold)
{
    if (!buffer || width <= 0 || height <= 0 || depth <= 0)
        return;
    if (!allocate(width, height, depth))
        return;
    // The passes work in the buffer itself.
    initialize(buffer, threshold);
    propagate(buffer);
    freeGrid();
}

void MobImageDistanceTransformBuilder::build(float* buffer, int width, int height, int depth, float threshold)
{
    MobImageDistanceTransformBuilder builder;
    builder.compute(buffer, width, height, depth, threshold);
}

void MobImageDistanceTransformBuilder::build(MobImage<float>& destination, MobImage<float> source, float threshold)
{
    VESK_ASSERT(source.mChannels == 1, "invalid image");
    MobImageDistanceTransformBuilder builder;
    const int W = static_cast<int>(source.mWidth), H = static_cast<int>(source.mHeight),
              D = static_cast<int>(source.mDepth);
    if (source.mChannels != 1 || !source.mData || !builder.allocate(W, H, D)) {
        // The steps one by one: the two-level threshold, the transform of
        // the buffer as one channel, the square roots.
        destination = MobImageThresholder::threshold(source, threshold, 0.0f, 255.0f);
        builder.compute(destination.mData, static_cast<int>(destination.mWidth),
                        static_cast<int>(destination.mHeight), static_cast<int>(destination.mDepth), threshold);
        MobImageSquareRooter::squareRoot(destination);
        return;
    }
    // The same in the passes of the transform: the first one takes the
    // features from the source, the last one the square roots.
    destination = MobImage<float>(source.mWidth, source.mHeight, source.mDepth, 1, source.mUndefinedValue);
    float* out = destination.mData;
    builder.mSource = source.mData;
    builder.mThreshold = threshold;
    builder.mUndefined = source.mUndefinedValue;
    builder.mRoots = true;
    builder.propagate(out);
}

MobImage<float> MobImageDistanceTransformBuilder::build(MobImage<float> source, float threshold)
{
    MobImage<float> destination;
    build(destination, source, threshold);
    return destination;
}
