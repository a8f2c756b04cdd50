#include "MobCuda/MobImageDistanceTransformBuilder.h"

#include "MobCuda/MobImageSquareRooter.h"
#include "MobCuda/MobImageThresholder.h"
#include "VeskCore/Assert.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

constexpr float kFar = 1e9f; // the squared distance where no feature is found
constexpr float kNoFeature = std::numeric_limits<float>::infinity();
constexpr double kNone = std::numeric_limits<double>::infinity();

// Squared distance transform of one line (Felzenszwalb and Huttenlocher):
// out[i] = min over j of (i - j)^2 + f[j] for the n values f, of which those
// without a feature are kNone (kNone everywhere when all are). v (n) and z
// (n + 1) hold the parabolas of the lower envelope and the left ends of
// their ranges. Every value is an integer below 2^53, so all is exact.
void envelope(const double* f, double* out, int n, int* v, double* z)
{
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (f[q] == kNone)
            continue;
        const double fq = f[q] + double(q) * q;
        double s = -kNone;
        while (k >= 0) {
            const int p = v[k];
            s = (fq - (f[p] + double(p) * p)) / (2.0 * (q - p));
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -kNone : s;
    }
    if (k < 0) {
        std::fill(out, out + n, kNone);
        return;
    }
    z[k + 1] = kNone;
    for (int q = 0, j = 0; q < n; ++q) {
        while (z[j + 1] < q)
            ++j;
        const double d = q - v[j];
        out[q] = d * d + f[v[j]];
    }
}

inline double squared(float a) { return double(a) * a; }

inline float clamped(double d2) { return d2 < kFar ? static_cast<float>(d2) : kFar; }

// Distance along an axis, in cells, over lines that lie next to each other:
// line i is a[i * stride .. i * stride + stride - 1]. Features are 0, other
// cells kNoFeature on entry. Whole numbers of cells are exact floats.
void axisDistance(float* a, std::size_t lines, std::size_t stride)
{
    for (std::size_t i = 1; i < lines; ++i) {
        float* cur = a + i * stride;
        const float* prev = cur - stride;
        for (std::size_t j = 0; j < stride; ++j)
            cur[j] = std::min(cur[j], prev[j] + 1.0f);
    }
    for (std::size_t i = lines - 1; i-- > 0;) {
        float* cur = a + i * stride;
        const float* next = cur + stride;
        for (std::size_t j = 0; j < stride; ++j)
            cur[j] = std::min(cur[j], next[j] + 1.0f);
    }
}

} // namespace

void MobImageDistanceTransformBuilder::freeGrid()
{
    delete[] mPlaneDistance;
    delete[] mLine;
    delete[] mParabolas;
    delete[] mBounds;
    mPlaneDistance = nullptr;
    mLine = nullptr;
    mParabolas = nullptr;
    mBounds = nullptr;
    mWidth = mHeight = mDepth = 0;
}

bool MobImageDistanceTransformBuilder::allocate(int width, int height, int depth)
{
    freeGrid();
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    const std::size_t cells = static_cast<std::size_t>(width) * height * depth;
    const std::size_t line = static_cast<std::size_t>(std::max(width, std::max(height, depth)));
    if (depth > 1)
        mPlaneDistance = new (std::nothrow) double[cells];
    mLine = new (std::nothrow) double[2 * line];
    mParabolas = new (std::nothrow) int[line];
    mBounds = new (std::nothrow) double[line + 1];
    if ((depth > 1 && !mPlaneDistance) || !mLine || !mParabolas || !mBounds) {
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
    const std::size_t n = static_cast<std::size_t>(mWidth) * mHeight * mDepth;
    for (std::size_t i = 0; i < n; ++i)
        // A NaN compares false and so counts as a feature.
        buffer[i] = buffer[i] < threshold ? kNoFeature : 0.0f;
}

void MobImageDistanceTransformBuilder::propagate(float* buffer)
{
    const std::size_t W = static_cast<std::size_t>(mWidth), H = static_cast<std::size_t>(mHeight),
                      D = static_cast<std::size_t>(mDepth);
    double* f = mLine;
    double* result = mLine + std::max(W, std::max(H, D));
    if (D == 1) {
        // Down the columns, then along each row.
        axisDistance(buffer, H, W);
        for (float* row = buffer; row != buffer + W * H; row += W) {
            for (std::size_t x = 0; x < W; ++x)
                f[x] = squared(row[x]);
            envelope(f, result, mWidth, mParabolas, mBounds);
            for (std::size_t x = 0; x < W; ++x)
                row[x] = clamped(result[x]);
        }
        return;
    }
    // Along z, then along y within each plane, then along each row.
    axisDistance(buffer, D, W * H);
    for (std::size_t z = 0; z < D; ++z)
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t first = z * W * H + x;
            for (std::size_t y = 0; y < H; ++y)
                f[y] = squared(buffer[first + y * W]);
            envelope(f, result, mHeight, mParabolas, mBounds);
            for (std::size_t y = 0; y < H; ++y)
                mPlaneDistance[first + y * W] = result[y];
        }
    for (std::size_t row = 0; row < D * H; ++row) {
        envelope(mPlaneDistance + row * W, result, mWidth, mParabolas, mBounds);
        float* o = buffer + row * W;
        for (std::size_t x = 0; x < W; ++x)
            o[x] = clamped(result[x]);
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
    destination = MobImageThresholder::threshold(source, threshold, 0.0f, 255.0f);
    // With several channels the buffer is treated as one channel.
    MobImageDistanceTransformBuilder builder;
    builder.compute(destination.mData, static_cast<int>(destination.mWidth), static_cast<int>(destination.mHeight),
                    static_cast<int>(destination.mDepth), threshold);
    MobImageSquareRooter::squareRoot(destination);
}

MobImage<float> MobImageDistanceTransformBuilder::build(MobImage<float> source, float threshold)
{
    MobImage<float> destination;
    build(destination, source, threshold);
    return destination;
}
