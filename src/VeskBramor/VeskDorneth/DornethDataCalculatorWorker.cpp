#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"

#include <algorithm>
#include <cmath>

#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"

namespace VeskDorneth {

namespace {

inline int clampIndex(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

// A sample without a score.
inline void clearScore(float* s)
{
    s[kSampleMean] = 0.0f;
    s[kSampleScore] = 0.0f;
}

// A sample's neighbour mean and correlation score; a negative mean marks a
// window that reaches undefined pixels and leaves no score.
inline void storeScore(float* s, float meanNb, float cov, float varNb, float varRef)
{
    if (meanNb < 0.0f) {
        clearScore(s);
        return;
    }
    s[kSampleMean] = meanNb;
    s[kSampleScore] = std::abs(cov) < 1.1920929e-7f ? 0.0f : cov / std::sqrt(varNb * varRef);
}

// Bilinear value at (x, y), indices clamped to the image; the weights in
// the texture unit's form.
inline float bilinear(const float* img, int w, int h, float x, float y)
{
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const float a = x - fx0, b = y - fy0;
    const int xa = clampIndex(x0, w), xb = clampIndex(x0 + 1, w);
    const int ya = clampIndex(y0, h), yb = clampIndex(y0 + 1, h);
    const float* ra = img + static_cast<std::size_t>(ya) * w;
    const float* rb = img + static_cast<std::size_t>(yb) * w;
    return (1.0f - a) * (1.0f - b) * ra[xa] + a * (1.0f - b) * ra[xb] + (1.0f - a) * b * rb[xa] + a * b * rb[xb];
}

constexpr int kLanes = 8;

// Window of one sample, the same values as the scalar path, into lane
// `lane` of a window-major block (area x kLanes).
inline void sampleLane(const float* img, int w, int h, int r, float gx, float gy, float* block, int lane)
{
    const int side = 2 * r + 1;
    const float fx0 = std::floor(gx), fy0 = std::floor(gy);
    const int x0 = static_cast<int>(fx0) - r, y0 = static_cast<int>(fy0) - r;
    const float fx = gx - fx0, fy = gy - fy0;
    if (x0 >= 0 && y0 >= 0 && x0 + side < w && y0 + side < h) {
        const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
        const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
        for (int i = 0; i < side; ++i) {
            const float* ra = img + static_cast<std::size_t>(y0 + i) * w + x0;
            const float* rb = ra + w;
            float* out = block + static_cast<std::size_t>(i) * side * kLanes + lane;
            for (int k = 0; k < side; ++k)
                out[k * kLanes] = w00 * ra[k] + w10 * ra[k + 1] + w01 * rb[k] + w11 * rb[k + 1];
        }
        return;
    }
    for (int i = 0; i < side; ++i)
        for (int k = 0; k < side; ++k)
            block[(i * side + k) * kLanes + lane] = bilinear(img, w, h, gx - r + k, gy - r + i);
}

// The sanitizers' runtimes are not ready when the clones' resolver runs.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VESK_DORNETH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_DORNETH_CLONES
#endif

// Means and correlation sums of kLanes samples against one reference window.
// Each lane sums in the scalar path's order, so the results are bit for bit
// the scalar ones; only independent lanes run side by side (no FMA
// contraction is enabled in either clone).
VESK_DORNETH_CLONES void correlateLanes(const float* block, const float* reference, int area, float invArea,
                                        float* mean, float* cov, float* varNb)
{
    float sum[kLanes] = {};
    for (int q = 0; q < area; ++q)
        for (int l = 0; l < kLanes; ++l)
            sum[l] += block[q * kLanes + l];
    float m[kLanes], c[kLanes] = {}, v[kLanes] = {};
    for (int l = 0; l < kLanes; ++l)
        m[l] = sum[l] * invArea;
    for (int q = 0; q < area; ++q) {
        const float ref = reference[q];
        for (int l = 0; l < kLanes; ++l) {
            const float d = block[q * kLanes + l] - m[l];
            c[l] += ref * d;
            v[l] += d * d;
        }
    }
    for (int l = 0; l < kLanes; ++l) {
        mean[l] = m[l];
        cov[l] = c[l];
        varNb[l] = v[l];
    }
}

// The rotated window of one sample around (gx, gy), scale s, angle cosine
// c and sine sn. The AVX2 clone rounds down in one instruction where the
// default one calls floor; the values are the same.
VESK_DORNETH_CLONES void sampleRotatedWindow(const float* img, int w, int h, int r, float gx, float gy, float s,
                                             float c, float sn, float* out)
{
    const int side = 2 * r + 1;
    for (int i = -r; i <= r; ++i)
        for (int k = -r; k <= r; ++k) {
            const float px = gx + s * (k * c - i * sn);
            const float py = gy + s * (k * sn + i * c);
            out[(i + r) * side + (k + r)] = bilinear(img, w, h, px, py);
        }
}

} // namespace

DornethDataCalculatorWorker::DornethDataCalculatorWorker(const MobImage<float>& referenceImage,
                                                         const MobImage<float>& meanImage,
                                                         const MobImage<float>& neighbourImage,
                                                         const ImageRegion& region, int windowSize,
                                                         const ImageRegion& chunk, std::int64_t totalSamples,
                                                         const MobImage<float>& samples)
    : mReference(referenceImage), mMean(meanImage), mNeighbour(neighbourImage), mRegion(region),
      mWindowSize(windowSize), mChunk(chunk), mTotal(totalSamples), mSamples(samples)
{
    const int side = 2 * (std::max(windowSize, 1) / 2) + 1;
    mReferenceWindow.resize(static_cast<std::size_t>(side) * side);
    mNeighbourWindow.resize(static_cast<std::size_t>(side) * side);
    setAutoDelete(true);
}

DornethDataCalculatorWorker::~DornethDataCalculatorWorker() = default;

float DornethDataCalculatorWorker::centreReference(int x, int y, float& variance)
{
    const int mx = x - mRegion.x, my = y - mRegion.y;
    const int mw = static_cast<int>(mMean.width()), mh = static_cast<int>(mMean.height());
    const float mean = mx >= 0 && my >= 0 && mx < mw && my < mh ? mMean(mx, my) : -1.0f;
    if (mean < 0.0f)
        return mean;
    readReference(x, y);
    const int side = 2 * (std::max(mWindowSize, 1) / 2) + 1;
    variance = 0.0f;
    for (int q = 0; q < side * side; ++q) {
        mReferenceWindow[q] -= mean;
        variance += mReferenceWindow[q] * mReferenceWindow[q];
    }
    return mean;
}

bool DornethDataCalculatorWorker::onNeighbour(float gx, float gy) const
{
    const int nw = static_cast<int>(mNeighbour.width()), nh = static_cast<int>(mNeighbour.height());
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    return gx >= 0.0f && gy >= 0.0f && ix < nw && iy < nh &&
           !(mNeighbour.data()[static_cast<std::size_t>(iy) * nw + ix] < 0.0f);
}

void DornethDataCalculatorWorker::readReference(int x, int y)
{
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const int w = static_cast<int>(mReference.width()), h = static_cast<int>(mReference.height());
    const float* img = mReference.data();
    float* out = mReferenceWindow.data();
    const bool inside = x - r >= 0 && y - r >= 0 && x + r < w && y + r < h;
    for (int i = 0; i < side; ++i) {
        const int yy = inside ? y - r + i : clampIndex(y - r + i, h);
        const float* row = img + static_cast<std::size_t>(yy) * w;
        for (int k = 0; k < side; ++k)
            out[i * side + k] = row[inside ? x - r + k : clampIndex(x - r + k, w)];
    }
}

void DornethDataCalculatorWorker::sampleNeighbour(float gx, float gy, const float* sample)
{
    const int r = std::max(mWindowSize, 1) / 2;
    const int w = static_cast<int>(mNeighbour.width()), h = static_cast<int>(mNeighbour.height());
    const float* img = mNeighbour.data();
    float* out = mNeighbourWindow.data();
    const float s = sample[kSampleScale], theta = sample[kSampleAngle];
    sampleRotatedWindow(img, w, h, r, gx, gy, s, std::cos(theta), std::sin(theta), out);
}

void DornethDataCalculatorWorker::run()
{
    if (!mSamples.data() || !mMean.data() || !mReference.data() || !mNeighbour.data())
        return;
    const std::int64_t first = std::max<std::int64_t>(mChunk.x, 0);
    const std::int64_t end =
        std::min<std::int64_t>({first + std::max(mChunk.width, 0), mTotal, static_cast<std::int64_t>(mSamples.width())});
    score(first, end);
}

void DornethDataCalculatorWorker::score(std::int64_t first, std::int64_t end)
{
    if (mSamples.channels() < 8)
        runUnrotated(first, end);
    else
        runRotated(first, end);
}

void DornethDataCalculatorWorker::runRotated(std::int64_t first, std::int64_t end)
{
    const unsigned int m = mSamples.channels();
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const int area = side * side;
    const float invArea = 1.0f / static_cast<float>(area);
    int lastX = -2147483647, lastY = -2147483647;
    float meanRef = -1.0f, varRef = 0.0f;
    for (std::int64_t j = first; j < end; ++j) {
        float* s = mSamples.data() + static_cast<std::size_t>(j) * m;
        const int x = static_cast<int>(s[kSampleRefX]);
        const int y = static_cast<int>(s[kSampleRefY]);
        if (x != lastX || y != lastY) {
            lastX = x;
            lastY = y;
            meanRef = centreReference(x, y, varRef);
        }
        const float gx = s[kSamplePosX], gy = s[kSamplePosY];
        if (meanRef < 0.0f || !onNeighbour(gx, gy)) {
            clearScore(s);
            continue;
        }
        sampleNeighbour(gx, gy, s);
        float sum = 0.0f;
        for (int q = 0; q < area; ++q)
            sum += mNeighbourWindow[q];
        const float meanNb = sum * invArea;
        float cov = 0.0f, varNb = 0.0f;
        if (!(meanNb < 0.0f))
            for (int q = 0; q < area; ++q) {
                const float d = mNeighbourWindow[q] - meanNb;
                cov += mReferenceWindow[q] * d;
                varNb += d * d;
            }
        storeScore(s, meanNb, cov, varNb, varRef);
    }
}

} // namespace VeskDorneth

namespace VeskDorneth {

// The unrotated path: the samples of one reference pixel are scored kLanes at
// a time, each exactly as the scalar loop scores it.
void DornethDataCalculatorWorker::runUnrotated(std::int64_t first, std::int64_t end)
{
    const unsigned int m = mSamples.channels();
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const int area = side * side;
    const float invArea = 1.0f / static_cast<float>(area);
    const int nw = static_cast<int>(mNeighbour.width()), nh = static_cast<int>(mNeighbour.height());
    const float* nimg = mNeighbour.data();
    mNeighbourWindow.resize(static_cast<std::size_t>(area) * kLanes);
    float* block = mNeighbourWindow.data();
    float* base = mSamples.data();
    std::int64_t lanes[kLanes];
    int pending = 0;
    float varRef = 0.0f;
    const auto flush = [&]() {
        if (pending == 0)
            return;
        // Unused lanes repeat the first one (their results are dropped).
        for (int l = pending; l < kLanes; ++l)
            for (int q = 0; q < area; ++q)
                block[q * kLanes + l] = block[q * kLanes];
        float mean[kLanes], cov[kLanes], varNb[kLanes];
        correlateLanes(block, mReferenceWindow.data(), area, invArea, mean, cov, varNb);
        for (int l = 0; l < pending; ++l)
            storeScore(base + static_cast<std::size_t>(lanes[l]) * m, mean[l], cov[l], varNb[l], varRef);
        pending = 0;
    };
    int lastX = -2147483647, lastY = -2147483647;
    float meanRef = -1.0f;
    for (std::int64_t j = first; j < end; ++j) {
        float* s = base + static_cast<std::size_t>(j) * m;
        const int x = static_cast<int>(s[kSampleRefX]);
        const int y = static_cast<int>(s[kSampleRefY]);
        if (x != lastX || y != lastY) {
            flush();
            lastX = x;
            lastY = y;
            meanRef = centreReference(x, y, varRef);
        }
        const float gx = s[kSamplePosX], gy = s[kSamplePosY];
        if (meanRef < 0.0f || !onNeighbour(gx, gy)) {
            clearScore(s);
            continue;
        }
        sampleLane(nimg, nw, nh, r, gx, gy, block, pending);
        lanes[pending++] = j;
        if (pending == kLanes)
            flush();
    }
    flush();
}

} // namespace VeskDorneth
