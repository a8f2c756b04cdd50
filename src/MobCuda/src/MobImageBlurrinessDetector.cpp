#include "MobCuda/MobImageBlurrinessDetector.h"

#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageWarperLUT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <omp.h>

unsigned int MobImageBlurrinessDetector::kernelSize(double sigma) const
{
    const float c = std::ceil(static_cast<float>(sigma) * mKernelExtent);
    const int half = std::max(static_cast<int>(c), 1);
    return static_cast<unsigned int>(2 * half + 1);
}

MobImage<float> MobImageBlurrinessDetector::gaussianBlur(MobImage<float> image, double sigma, unsigned int size)
{
    return MobImageSymmetricConvolver::gaussianBlur(image, sigma, size);
}

double MobImageBlurrinessDetector::levelSigma(int power) const
{
    const double b = std::pow(2.0, static_cast<double>(mScaleExponent));
    const double a = b * 1.6;
    return power == -1 ? std::sqrt((a / b) * (a / b) - static_cast<double>(mInitialBlur) * mInitialBlur)
                       : std::sqrt(1.0 - 1.0 / (b * b)) * a * std::pow(b, static_cast<double>(power));
}

void MobImageBlurrinessDetector::blurLevel(MobImage<float> image, MobImage<float>& blurred, int power)
{
    const double sigma = levelSigma(power);
    blurred = gaussianBlur(image, sigma, kernelSize(sigma));
}

// The row loops are built for the processor they run on (AVX2 or the
// baseline); neither form contracts or reorders, so both give the same bits.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VESK_BLUR_MEASURE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_BLUR_MEASURE_CLONES
#endif

namespace {

VESK_BLUR_MEASURE_CLONES bool anyEqual(const float* p, std::size_t n, float value)
{
    int found = 0;
    for (std::size_t i = 0; i < n; ++i)
        found |= p[i] == value;
    return found != 0;
}

// One row of the Laplacian: the 3 x 3 kernel of 1 with -8 in the centre
// over the rows above, at and below (clamped by the caller), no-data
// samples left out of the sum and kept, then scaled: the convolver's sum in
// its order, in one pass. Rows without no-data samples leave nothing out:
// their interior takes the same sum without the tests. known: the caller
// knows that the three rows hold none; else they are looked through.
VESK_BLUR_MEASURE_CLONES void laplacianRow(const float* const rows[3], float* line, unsigned int w, float u, float factor, bool known)
{
    int missing = 0;
    for (int j = 0; j < 3 && !known; ++j) {
        const float* r = rows[j];
        for (unsigned int x = 0; x < w; ++x)
            missing |= r[x] == u;
    }
    const bool complete = missing == 0;
    // For a finite, non-zero no-data value, sum == u is the equality of the
    // bits, which the vectoriser takes (it does not turn a float comparison
    // into a select); otherwise the comparison itself.
    std::uint32_t ub;
    std::memcpy(&ub, &u, sizeof ub);
    if (complete && w > 2 && u == u && u != 0.0f && std::isfinite(u)) {
        const float* __restrict a = rows[0];
        const float* __restrict b = rows[1];
        const float* __restrict c = rows[2];
        float* __restrict result = line;
        for (unsigned int x = 1; x + 1 < w; ++x) {
            float sum = 0.0f;
            sum += a[x - 1];
            sum += a[x];
            sum += a[x + 1];
            sum += b[x - 1];
            sum += b[x] * -8.0f;
            sum += b[x + 1];
            sum += c[x - 1];
            sum += c[x];
            sum += c[x + 1];
            const float scaled = (sum + 0.0f) * factor;
            std::uint32_t sb, scb;
            std::memcpy(&sb, &sum, sizeof sb);
            std::memcpy(&scb, &scaled, sizeof scb);
            const std::uint32_t same = 0u - static_cast<std::uint32_t>(sb == ub);
            const std::uint32_t bits = (ub & same) | (scb & ~same);
            std::memcpy(result + x, &bits, sizeof bits);
        }
    } else if (complete && w > 2) {
        const float* __restrict a = rows[0];
        const float* __restrict b = rows[1];
        const float* __restrict c = rows[2];
        float* __restrict result = line;
        for (unsigned int x = 1; x + 1 < w; ++x) {
            float sum = 0.0f;
            sum += a[x - 1];
            sum += a[x];
            sum += a[x + 1];
            sum += b[x - 1];
            sum += b[x] * -8.0f;
            sum += b[x + 1];
            sum += c[x - 1];
            sum += c[x];
            sum += c[x + 1];
            const float scaled = (sum + 0.0f) * factor;
            result[x] = sum == u ? u : scaled;
        }
    }
    for (unsigned int x = 0; x < w; ++x) {
        if (complete && x == 1 && w > 2)
            x = w - 1;
        if (rows[1][x] == u) {
            line[x] = u;
            continue;
        }
        const unsigned int xs[3] = {x == 0 ? 0 : x - 1, x, x + 1 >= w ? w - 1 : x + 1};
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const float v = rows[j][xs[i]];
                if (v != u)
                    sum += v * (j == 1 && i == 1 ? -8.0f : 1.0f);
            }
        line[x] = sum == u ? u : (sum + 0.0f) * factor;
    }
}

// The factor of a level's Laplacian: (k 1.6 k^power)^2 in single precision.
float laplacianFactor(float scaleExponent, int power)
{
    const float k = std::pow(2.0f, scaleExponent);
    const float s = k * 1.6f * std::pow(k, static_cast<float>(power));
    return s * s;
}

} // namespace

MobImage<float> MobImageBlurrinessDetector::laplacian(MobImage<float> blurred, int power)
{
    const float factor = laplacianFactor(mScaleExponent, power);
    const unsigned int w = blurred.mWidth, h = blurred.mHeight;
    MobImage<float> out(w, h, 1, 1, blurred.mUndefinedValue);
    if (!blurred.mData || blurred.mChannels != 1 || blurred.mDepth != 1 || w == 0 || h == 0) {
        std::fill(out.mData, out.mData + out.elementCount(), out.mUndefinedValue);
        return out;
    }
    const float u = blurred.mUndefinedValue;
    const float* in = blurred.mData;
    float* o = out.mData;
    const bool complete = !anyEqual(in, static_cast<std::size_t>(w) * h, u);
#pragma omp parallel for schedule(static)
    for (long long yy = 0; yy < static_cast<long long>(h); ++yy) {
        const unsigned int y = static_cast<unsigned int>(yy);
        const float* rows[3] = {in + static_cast<std::size_t>(y == 0 ? 0 : y - 1) * w,
                                in + static_cast<std::size_t>(y) * w,
                                in + static_cast<std::size_t>(y + 1 >= h ? h - 1 : y + 1) * w};
        laplacianRow(rows, o + static_cast<std::size_t>(y) * w, w, u, factor, complete);
    }
    return out;
}

namespace {

// The bilinear resize to half the width and height. Even sides without
// no-data samples sample every output pixel at (2x + 0.5, 2y + 0.5), the
// mean of a 2 x 2 block: that blend of the warper in its order, without its
// look-up map; other images go through the warper.
VESK_BLUR_MEASURE_CLONES void halfRow(const float* top, const float* bottom, float* line, unsigned int ow)
{
    const float f = 0.5f;
    for (unsigned int x = 0; x < ow; ++x) {
        const float a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        line[x] = a + (b - a) * f + (c - a) * f + (a + d - b - c) * f * f;
    }
}

MobImage<float> halfSize(const MobImage<float>& source)
{
    const unsigned int w = source.mWidth, h = source.mHeight;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    int missing = 0;
    if (source.mData)
        for (std::size_t i = 0; i < count; ++i)
            missing |= source.mData[i] == source.mUndefinedValue;
    if (!source.mData || source.mChannels != 1 || source.mDepth != 1 || w < 2 || h < 2 || w % 2 || h % 2 || missing)
        return MobImageWarperLUT::resize(source, w / 2, h / 2, true);
    const unsigned int ow = w / 2, oh = h / 2;
    MobImage<float> out(ow, oh, 1, 1, source.mUndefinedValue);
#pragma omp parallel for schedule(static)
    for (long long yy = 0; yy < static_cast<long long>(oh); ++yy) {
        const std::size_t y = static_cast<std::size_t>(yy);
        const float* top = source.mData + 2 * y * w;
        halfRow(top, top + w, out.mData + y * ow, ow);
    }
    return out;
}

} // namespace

void MobImageBlurrinessDetector::buildPyramid(MobImage<float> image, MobImage<float> laplacians[],
                                              MobImage<float> blurred[], int levels)
{
    if (levels <= 0)
        return;
    const double k = std::pow(2.0, static_cast<double>(mScaleExponent));
    blurLevel(image, blurred[0], -1);
    laplacians[0] = laplacian(blurred[0], -1);
    for (int l = 1; l < levels; ++l) {
        MobImage<float> down = halfSize(blurred[l - 1]);
        const double sigma = std::sqrt(1.0 - 1.0 / (k * k)) * k * 1.6;
        blurred[l] = gaussianBlur(down, sigma, kernelSize(sigma));
        laplacians[l] = laplacian(blurred[l], 0);
    }
}

bool MobImageBlurrinessDetector::isExtremum(const MobImage<float>& lap, unsigned int x, unsigned int y,
                                            Extremum& kind) const
{
    kind = None;
    if (x == 0 || y == 0 || x + 1 >= lap.mWidth || y + 1 >= lap.mHeight)
        return false;
    const float g = lap.mData[lap.index(x, y, 0, 0)];
    const float t = 0.8f * mExtremumThreshold;
    bool greater = true, smaller = true;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const float n = lap.mData[lap.index(x + dx, y + dy, 0, 0)];
            greater = greater && g > n;
            smaller = smaller && g < n;
        }
    if (g >= t && greater)
        kind = Maximum;
    else if (g <= -t && smaller)
        kind = Minimum;
    return kind != None;
}

namespace {

// The largest and smallest of every three neighbouring samples of a row
// (columns 1 to w - 2).
VESK_BLUR_MEASURE_CLONES void spreadRow(const float* line, float* mx, float* mn, unsigned int w)
{
    for (unsigned int x = 1; x + 1 < w; ++x) {
        const float a = line[x - 1], b = line[x], c = line[x + 1];
        const float ab = a > b ? a : b, abn = a < b ? a : b;
        mx[x] = ab > c ? ab : c;
        mn[x] = abn < c ? abn : c;
    }
}

// The extrema of a Laplacian row (columns 1 to w - 2) from the rows above
// and below and the spreads of all three: hit(x, |L|) for each, left to
// right. A pixel whose neighbours' largest is not below it is no maximum
// (and alike for minima), so only the rest take the exact test.
// The candidates of a row: branch-free, so that it vectorises.
VESK_BLUR_MEASURE_CLONES void candidateRow(const float* row, const float* upMax, const float* upMin,
                                           const float* downMax, const float* downMin, unsigned int w, float t,
                                           std::uint8_t* flag)
{
    for (unsigned int x = 1; x + 1 < w; ++x) {
        const float v = row[x];
        const float sideMax = row[x - 1] > row[x + 1] ? row[x - 1] : row[x + 1];
        const float sideMin = row[x - 1] < row[x + 1] ? row[x - 1] : row[x + 1];
        const float mx = upMax[x] > downMax[x] ? upMax[x] : downMax[x];
        const float mn = upMin[x] < downMin[x] ? upMin[x] : downMin[x];
        flag[x] = static_cast<std::uint8_t>(((v >= t) & (v > mx) & (v > sideMax)) |
                                            ((v <= -t) & (v < mn) & (v < sideMin)));
    }
}

template <class Hit>
void scanRow(const float* above, const float* row, const float* below, const float* upMax, const float* upMin,
             const float* downMax, const float* downMin, unsigned int w, float t, std::uint8_t* flag, Hit&& hit)
{
    candidateRow(row, upMax, upMin, downMax, downMin, w, t, flag);
    // The set flags eight at a time, by their lowest bits (each flag is 0
    // or 1), so that a row of scattered candidates takes no branch per pixel.
    const auto exact = [&](unsigned int x) {
        const float v = row[x];
        // isExtremum's test (a comparison with NaN fails).
        const bool maximum = (v >= t) & (v > above[x - 1]) & (v > above[x]) & (v > above[x + 1]) &
                             (v > row[x - 1]) & (v > row[x + 1]) & (v > below[x - 1]) & (v > below[x]) &
                             (v > below[x + 1]);
        const bool minimum = (v <= -t) & (v < above[x - 1]) & (v < above[x]) & (v < above[x + 1]) &
                             (v < row[x - 1]) & (v < row[x + 1]) & (v < below[x - 1]) & (v < below[x]) &
                             (v < below[x + 1]);
        if (maximum | minimum)
            hit(x, std::fabs(v));
    };
    const unsigned int end = w - 1;
    unsigned int x = 1;
    for (; x + 8 <= end; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, flag + x, 8);
        while (eight) {
            exact(x + static_cast<unsigned int>(__builtin_ctzll(eight) >> 3));
            eight &= eight - 1;
        }
    }
    for (; x < end; ++x)
        if (flag[x])
            exact(x);
}

// The grey image's rows in place.
class ImageRows : public MobImageBlurrinessDetector::GreyRows {
public:
    explicit ImageRows(const MobImage<float>& image) : mImage(image) {}
    const float* row(unsigned int y, float*) override
    {
        return mImage.mData + static_cast<std::size_t>(y) * mImage.mWidth;
    }

private:
    const MobImage<float>& mImage;
};

// One block of rows of a pyramid level, row by row: the level's input rows
// into the blur, the blurred rows B into a ring of three, from which the
// halved rows of the next level (owned pairs only, when asked for) and the
// Laplacian rows L (into a ring of three, with their spreads) are made, and
// the owned rows of L scanned. The block owns the rows y0 to y1 - 1 (both
// even) and makes B from y0 - 2 to y1 + 1. A sample equal to -1 in the
// input or in B marks the block: its level needs the plain operations.
class LevelBlock : public MobImageSeparableBlur::RowStream {
public:
    LevelBlock(MobImageBlurrinessDetector::GreyRows& input, unsigned int w, unsigned int h, float factor, float t,
               MobImage<float>* half)
        : mInput(input), mW(w), mH(h), mFactor(factor), mT(t), mHalf(half)
    {
    }

    // Buffers before the run, so that a refusal is thrown on the caller's thread.
    void allocate(std::size_t ringFloats)
    {
        mRing.resize(ringFloats);
        mScratch.resize(mW);
        mB.resize(3 * static_cast<std::size_t>(mW));
        mL.resize(3 * static_cast<std::size_t>(mW));
        mMax.resize(3 * static_cast<std::size_t>(mW));
        mMin.resize(3 * static_cast<std::size_t>(mW));
        mFlag.assign(static_cast<std::size_t>(mW) + 8, 0);
        mHits.reserve(4096);
    }

    void run(unsigned int y0, unsigned int y1, const std::vector<float>& taps)
    {
        mY0 = y0;
        mY1 = y1;
        mFirst = y0 >= 2 ? y0 - 2 : 0;
        const unsigned int last = std::min(mH, y1 + 2);
        MobImageSeparableBlur::blurRows(static_cast<int>(mW), static_cast<int>(mH), static_cast<int>(mFirst),
                                        static_cast<int>(last), taps, mRing.data(), mScratch.data(), *this);
    }

    bool missing() const { return mMissing; }
    // |L| of the owned extrema, row by row, left to right.
    const std::vector<float>& hits() const { return mHits; }

    const float* input(int y, float* scratch) override
    {
        const float* row = mInput.row(static_cast<unsigned int>(y), scratch);
        mMissing = mMissing || anyEqual(row, mW, -1.0f);
        return row;
    }
    float* output(int y) override { return bRow(static_cast<unsigned int>(y)); }
    void written(int yi) override
    {
        const unsigned int y = static_cast<unsigned int>(yi);
        mMissing = mMissing || anyEqual(bRow(y), mW, -1.0f);
        if (mHalf && y % 2 == 1 && y - 1 >= mY0 && y < mY1)
            halfRow(bRow(y - 1), bRow(y), mHalf->mData + static_cast<std::size_t>(y / 2) * (mW / 2), mW / 2);
        if (y >= 1)
            laplacian(y - 1);
        if (y + 1 == mH)
            laplacian(y);
    }

private:
    float* bRow(unsigned int y) { return mB.data() + static_cast<std::size_t>(y % 3) * mW; }
    float* lRow(unsigned int y) { return mL.data() + static_cast<std::size_t>(y % 3) * mW; }
    float* maxRow(unsigned int y) { return mMax.data() + static_cast<std::size_t>(y % 3) * mW; }
    float* minRow(unsigned int y) { return mMin.data() + static_cast<std::size_t>(y % 3) * mW; }

    // L row y from the B rows around it (all in the ring), then the scan of
    // row y - 1 when the block owns it.
    void laplacian(unsigned int y)
    {
        const unsigned int up = y == 0 ? 0 : y - 1, down = y + 1 >= mH ? mH - 1 : y + 1;
        if (up < mFirst)
            return;
        // Rows with a missing sample are never used: the level is made again.
        const float* rows[3] = {bRow(up), bRow(y), bRow(down)};
        laplacianRow(rows, lRow(y), mW, -1.0f, mFactor, true);
        spreadRow(lRow(y), maxRow(y), minRow(y), mW);
        if (y < 2)
            return;
        const unsigned int s = y - 1;
        if (s < mY0 || s >= mY1 || s + 1 >= mH || mW < 3)
            return;
        scanRow(lRow(s - 1), lRow(s), lRow(y), maxRow(s - 1), minRow(s - 1), maxRow(y), minRow(y), mW, mT,
                mFlag.data(), [this](unsigned int, float g) { mHits.push_back(g); });
    }

    MobImageBlurrinessDetector::GreyRows& mInput;
    const unsigned int mW, mH;
    const float mFactor, mT;
    MobImage<float>* mHalf;
    unsigned int mY0 = 0, mY1 = 0, mFirst = 0;
    bool mMissing = false;
    std::vector<float> mRing, mScratch, mB, mL, mMax, mMin, mHits;
    std::vector<std::uint8_t> mFlag;
};

} // namespace

bool MobImageBlurrinessDetector::streamLevel(GreyRows& input, unsigned int width, unsigned int height,
                                             double sigma, int power, MobImage<float>* half,
                                             std::vector<float>& hits)
{
    std::vector<float> taps;
    if (!MobImageSeparableBlur::foldKernel(MobImageSymmetricConvolver::gaussianKernel(kernelSize(sigma), sigma),
                                           taps))
        return false;
    // A few blocks of row pairs per thread, taken dynamically; a pair that
    // is halved stays in one block.
    const unsigned int pairs = (height + 1) / 2;
    const int threads = std::max(1, omp_get_max_threads());
    const unsigned int count = threads == 1 ? 1u : std::min(pairs, 3u * static_cast<unsigned int>(threads));
    std::vector<LevelBlock> blocks;
    blocks.reserve(count);
    const std::size_t ringFloats = MobImageSeparableBlur::ringSize(static_cast<int>(width), taps);
    for (unsigned int b = 0; b < count; ++b) {
        blocks.emplace_back(input, width, height, laplacianFactor(mScaleExponent, power), 0.8f * mExtremumThreshold,
                            half);
        blocks.back().allocate(ringFloats);
    }
    const auto start = [&](unsigned long long b) {
        return b >= count ? height : static_cast<unsigned int>(2 * (pairs * b / count));
    };
    bool refused = false;
#pragma omp parallel for schedule(dynamic, 1)
    for (long long b = 0; b < static_cast<long long>(count); ++b) {
        const unsigned long long i = static_cast<unsigned long long>(b);
        try {
            blocks[i].run(start(i), start(i + 1), taps);
        } catch (const std::bad_alloc&) {
            // Thrown on the calling thread below, never out of a worker.
#pragma omp atomic write
            refused = true;
        }
    }
    if (refused)
        throw std::bad_alloc();
    hits.clear();
    for (const LevelBlock& block : blocks) {
        if (block.missing())
            return false;
        hits.insert(hits.end(), block.hits().begin(), block.hits().end());
    }
    return true;
}

bool MobImageBlurrinessDetector::detectRows(unsigned int width, unsigned int height, GreyRows& grey, float& measure)
{
    // The halving by 2 x 2 means needs even sides.
    if (width < 2 || height < 2 || width % 2 || height % 2)
        return false;
    const std::uint64_t n = static_cast<std::uint64_t>(width) * height +
                            static_cast<std::uint64_t>(width / 2) * (height / 2) +
                            static_cast<std::uint64_t>(width / 4) * (height / 4);
    float sum = 0.0f;
    const auto add = [&](const std::vector<float>& hits) {
        for (float g : hits)
            sum += g / static_cast<float>(n);
    };
    std::vector<float> hits;
    MobImage<float> down(width / 2, height / 2, 1, 1, -1.0f);
    if (!streamLevel(grey, width, height, levelSigma(-1), -1, &down, hits))
        return false;
    add(hits);
    const double k = std::pow(2.0, static_cast<double>(mScaleExponent));
    const double sigma = std::sqrt(1.0 - 1.0 / (k * k)) * k * 1.6;
    for (int i = 1; i < 3; ++i) {
        // Level 1 halves its rows for level 2 by 2 x 2 means when its sides
        // are even; otherwise, and where a sample is missing, the level
        // takes the plain operations.
        const unsigned int w = down.mWidth, h = down.mHeight;
        const bool halves = i + 1 < 3;
        MobImage<float> next;
        if (halves && w >= 2 && h >= 2 && w % 2 == 0 && h % 2 == 0)
            next = MobImage<float>(w / 2, h / 2, 1, 1, -1.0f);
        ImageRows rows(down);
        if (w > 0 && h > 0 && (!halves || next.mData) && streamLevel(rows, w, h, sigma, 0, halves ? &next : nullptr, hits)) {
            add(hits);
        } else {
            const MobImage<float> blurred = gaussianBlur(down, sigma, kernelSize(sigma));
            scanLevel(laplacian(blurred, 0), i, n, nullptr, sum);
            if (halves)
                next = halfSize(blurred);
        }
        down = next;
    }
    measure = sum;
    return true;
}

float MobImageBlurrinessDetector::detect(MobImage<float> image)
{
    return score(image, nullptr);
}

float MobImageBlurrinessDetector::detect(MobImage<float> image, float distanceThreshold,
                                         MobImage<float>& distanceImage)
{
    MobImage<float> accumulator(image.mWidth, image.mHeight, 1, 1, -1.0f);
    std::fill(accumulator.mData, accumulator.mData + accumulator.elementCount(), 0.0f);
    const float measure = score(image, &accumulator);
    distanceImage = MobImageDistanceTransformBuilder::build(accumulator, distanceThreshold);
    return measure;
}

void MobImageBlurrinessDetector::scanLevel(const MobImage<float>& lap, int level, std::uint64_t n,
                                           MobImage<float>* accumulator, float& measure) const
{
    const unsigned int w = lap.mWidth;
    if (lap.mHeight < 3 || w < 3)
        return;
    const float t = 0.8f * mExtremumThreshold;
    // Each row's spreads are made once and kept for the three rows that use them.
    std::vector<float> spreadMax(3 * static_cast<std::size_t>(w)), spreadMin(3 * static_cast<std::size_t>(w));
    std::vector<std::uint8_t> flag(static_cast<std::size_t>(w) + 8, 0);
    const auto line = [&](unsigned int r) { return lap.mData + static_cast<std::size_t>(r) * w; };
    const auto slot = [w](std::vector<float>& v, unsigned int r) { return v.data() + static_cast<std::size_t>(r % 3) * w; };
    spreadRow(line(0), slot(spreadMax, 0), slot(spreadMin, 0), w);
    spreadRow(line(1), slot(spreadMax, 1), slot(spreadMin, 1), w);
    for (unsigned int y = 1; y + 1 < lap.mHeight; ++y) {
        spreadRow(line(y + 1), slot(spreadMax, y + 1), slot(spreadMin, y + 1), w);
        scanRow(line(y - 1), line(y), line(y + 1), slot(spreadMax, y - 1), slot(spreadMin, y - 1),
                slot(spreadMax, y + 1), slot(spreadMin, y + 1), w, t, flag.data(), [&](unsigned int x, float g) {
                    const unsigned int ax = x << level, ay = y << level;
                    if (accumulator && ax < accumulator->mWidth && ay < accumulator->mHeight)
                        accumulator->mData[accumulator->index(ax, ay, 0, 0)] += g;
                    measure += g / static_cast<float>(n);
                });
    }
}

float MobImageBlurrinessDetector::score(MobImage<float> image, MobImage<float>* accumulator)
{
    VESK_ASSERT(image.mChannels == 1, "image must have only one channel");
    VESK_ASSERT(image.mDepth == 1, "image must have only one slice");
    if (!accumulator && image.mData && image.mChannels == 1 && image.mDepth == 1 &&
        image.mUndefinedValue == -1.0f && !anyEqual(image.mData, image.elementCount(), -1.0f)) {
        ImageRows rows(image);
        float measure = 0.0f;
        if (detectRows(image.mWidth, image.mHeight, rows, measure))
            return measure;
    }
    MobImage<float> laplacians[3], blurred[3];
    buildPyramid(image, laplacians, blurred, 3);
    std::uint64_t n = 0;
    for (const auto& l : laplacians)
        n += static_cast<std::uint64_t>(l.mWidth) * l.mHeight;
    float measure = 0.0f;
    for (int i = 0; i < 3; ++i)
        scanLevel(laplacians[i], i, n, accumulator, measure);
    return measure;
}
