#include "VeskBramor/VeskDorneth/DornethDataCalculatorWorker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VESK_DORNETH_AVX2 1
#endif

#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"
#include "VeskCore/SystemUtils.h"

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

// In the lane functions each lane sums in the scalar path's order, so the
// results are bit for bit the scalar ones; only independent lanes run side
// by side (no FMA contraction is enabled in either clone, nor in the AVX2
// kernels below).

// Sums of the lanes' windows in window order.
VESK_DORNETH_CLONES void sumLanes(const float* block, int area, float* sums)
{
    float sum[kLanes] = {};
    for (int q = 0; q < area; ++q)
        for (int l = 0; l < kLanes; ++l)
            sum[l] += block[q * kLanes + l];
    for (int l = 0; l < kLanes; ++l)
        sums[l] = sum[l];
}

// Correlation sums of kLanes windows of the given means against one
// centred reference window.
VESK_DORNETH_CLONES void centredLanes(const float* block, const float* reference, int area, const float* mean,
                                      float* cov, float* varNb)
{
    float c[kLanes] = {}, v[kLanes] = {};
    for (int q = 0; q < area; ++q) {
        const float ref = reference[q];
        for (int l = 0; l < kLanes; ++l) {
            const float d = block[q * kLanes + l] - mean[l];
            c[l] += ref * d;
            v[l] += d * d;
        }
    }
    for (int l = 0; l < kLanes; ++l) {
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

// The tap offsets of a window scaled by s and turned by the angle of cosine
// c and sine sn, in sampleRotatedWindow's operations: tap q's column and
// row are column[q] and row[q].
VESK_DORNETH_CLONES void tapPattern(const float* column, const float* row, int area, float s, float c, float sn,
                                    float* tapX, float* tapY)
{
    for (int q = 0; q < area; ++q) {
        tapX[q] = s * (column[q] * c - row[q] * sn);
        tapY[q] = s * (column[q] * sn + row[q] * c);
    }
}

// How far the taps of a rotated window of scale s and angle cosine c and
// sine sn reach from its centre, with a pixel to spare for rounding.
inline float rotatedWindowReach(int r, float s, float c, float sn)
{
    return std::abs(s) * static_cast<float>(r) * (std::abs(c) + std::abs(sn)) + 1.0f;
}

// Whether every tap of a rotated window of that reach around (gx, gy) has
// its four bilinear neighbours inside the image: then no index is clamped.
// The four tests without branches between them (one that is mostly
// unpredictable).
inline bool rotatedWindowInside(int w, int h, float reach, float gx, float gy)
{
    return (gx - reach >= 0.0f) & (gy - reach >= 0.0f) & (gx + reach <= static_cast<float>(w - 2)) &
           (gy + reach <= static_cast<float>(h - 2));
}

// Whether sampleLane reads the unrotated window around (gx, gy) without
// clamping.
inline bool shiftedWindowInside(int w, int h, int r, float gx, float gy)
{
    const int side = 2 * r + 1;
    const int x0 = static_cast<int>(std::floor(gx)) - r, y0 = static_cast<int>(std::floor(gy)) - r;
    return x0 >= 0 && y0 >= 0 && x0 + side < w && y0 + side < h;
}

#ifdef VESK_DORNETH_AVX2
#define VESK_DORNETH_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// The 8-byte pixel pairs at p[0..7] as two vectors of lanes 0..7: the
// pairs' first pixels and their second ones (lanes 0, 1, 4, 5 and 2, 3, 6, 7
// side by side, so that one even/odd shuffle puts the lanes in order).
VESK_DORNETH_AVX2_INLINE void pairLanes(const float* const* p, __m256& first, __m256& second)
{
    const auto pair = [](const float* a, const float* b) {
        return _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a))),
                            reinterpret_cast<const __m64*>(b));
    };
    const __m256 A = _mm256_set_m128(pair(p[4], p[5]), pair(p[0], p[1]));
    const __m256 B = _mm256_set_m128(pair(p[6], p[7]), pair(p[2], p[3]));
    first = _mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0));
    second = _mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1));
}

// A group's window sums and, with Correlate, the previous group's
// centredLanes, tap by tap: the previous group's additions wait on each
// other, the sampling's loads do not, so each hides the other's latency.
template <bool Correlate>
struct LaneSums {
    __m256 sum, mean, cov, varNb;
    const float* previous;
    const float* reference;

    VESK_DORNETH_AVX2_INLINE LaneSums(const float* previousBlock, const float* previousReference,
                                      const float* previousMean)
        : sum(_mm256_setzero_ps()), mean(_mm256_setzero_ps()), cov(_mm256_setzero_ps()),
          varNb(_mm256_setzero_ps()), previous(previousBlock), reference(previousReference)
    {
        if (Correlate)
            mean = _mm256_loadu_ps(previousMean);
    }
    // Tap q's values v of the group, stored into its block.
    VESK_DORNETH_AVX2_INLINE void add(int q, __m256 v, float* block)
    {
        _mm256_storeu_ps(block + q * kLanes, v);
        sum = _mm256_add_ps(sum, v);
        if (Correlate) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(previous + q * kLanes), mean);
            cov = _mm256_add_ps(cov, _mm256_mul_ps(_mm256_set1_ps(reference[q]), d));
            varNb = _mm256_add_ps(varNb, _mm256_mul_ps(d, d));
        }
    }
    VESK_DORNETH_AVX2_INLINE void store(float* sums, float* covs, float* variances) const
    {
        _mm256_storeu_ps(sums, sum);
        if (Correlate) {
            _mm256_storeu_ps(covs, cov);
            _mm256_storeu_ps(variances, varNb);
        }
    }
};

// The four bilinear neighbours of each lane's tap (image indices `index`)
// read from the image as two 8-byte pairs per lane, one per row.
struct PairCorners {
    const float* img;
    int w;
    VESK_DORNETH_AVX2_INLINE void operator()(const std::uint32_t* index, __m256& v00, __m256& v10, __m256& v01,
                                             __m256& v11) const
    {
        // Inside windows have non-negative indices: unsigned ones need no
        // sign extension, and the lower row is read through its own base.
        const float* below = img + w;
        const float* upper[kLanes] = {img + index[0], img + index[1], img + index[2], img + index[3],
                                      img + index[4], img + index[5], img + index[6], img + index[7]};
        const float* lower[kLanes] = {below + index[0], below + index[1], below + index[2], below + index[3],
                                      below + index[4], below + index[5], below + index[6], below + index[7]};
        pairLanes(upper, v00, v10);
        pairLanes(lower, v01, v11);
    }
};

// The corner quads at indices i and j of a cornerImage in one vector.
VESK_DORNETH_AVX2_INLINE __m256 quadPair(const float* corners, std::uint32_t i, std::uint32_t j)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(corners + static_cast<std::size_t>(i) * 4)),
                                _mm_loadu_ps(corners + static_cast<std::size_t>(j) * 4), 1);
}

// The same neighbours read as one 16-byte corner quad per lane from the
// image's cornerImage: the same values.
struct QuadCorners {
    const float* corners;
    VESK_DORNETH_AVX2_INLINE void operator()(const std::uint32_t* index, __m256& v00, __m256& v10, __m256& v01,
                                             __m256& v11) const
    {
        // Lanes l and l + 4 share a vector; a 4 x 4 transposition in each
        // half then gives one corner of every lane per vector.
        const __m256 y0 = quadPair(corners, index[0], index[4]), y1 = quadPair(corners, index[1], index[5]);
        const __m256 y2 = quadPair(corners, index[2], index[6]), y3 = quadPair(corners, index[3], index[7]);
        const __m256 t0 = _mm256_unpacklo_ps(y0, y1), t1 = _mm256_unpackhi_ps(y0, y1);
        const __m256 t2 = _mm256_unpacklo_ps(y2, y3), t3 = _mm256_unpackhi_ps(y2, y3);
        v00 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        v10 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        v01 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        v11 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
};

// The rotated windows of kLanes samples of one tap pattern inside the image
// (width w), window-major (area x kLanes), and their sums in window order:
// tap q of lane l at (gx[l] + tapX[q], gy[l] + tapY[q]) with its bilinear
// value in the scalar path's operations and order (no FMA), its four
// neighbours read by `readCorners` (PairCorners or QuadCorners). With
// Correlate, the same pass correlates the previous group (`previous`, its
// centred reference window and its means).
template <bool Correlate, class Corners>
__attribute__((target("avx2"))) void sampleLanesAvx2(const Corners& readCorners, int w, int area, const float* tapX,
                                                     const float* tapY, const float* gx, const float* gy,
                                                     float* block, float* sums, const float* previous,
                                                     const float* reference, const float* mean, float* cov,
                                                     float* varNb)
{
    const __m256 GX = _mm256_loadu_ps(gx), GY = _mm256_loadu_ps(gy);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i width = _mm256_set1_epi32(w);
    LaneSums<Correlate> sumsOf(previous, reference, mean);
    alignas(32) std::uint32_t index[kLanes];
    for (int q = 0; q < area; ++q) {
        const __m256 px = _mm256_add_ps(GX, _mm256_set1_ps(tapX[q]));
        const __m256 py = _mm256_add_ps(GY, _mm256_set1_ps(tapY[q]));
        const __m256 fx0 = _mm256_floor_ps(px), fy0 = _mm256_floor_ps(py);
        const __m256 a = _mm256_sub_ps(px, fx0), b = _mm256_sub_ps(py, fy0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                           _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(fy0), width),
                                            _mm256_cvttps_epi32(fx0)));
        __m256 v00, v10, v01, v11;
        readCorners(index, v00, v10, v01, v11);
        const __m256 na = _mm256_sub_ps(one, a), nb = _mm256_sub_ps(one, b);
        __m256 v = _mm256_mul_ps(_mm256_mul_ps(na, nb), v00);
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(a, nb), v10));
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(na, b), v01));
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(a, b), v11));
        sumsOf.add(q, v, block);
    }
    sumsOf.store(sums, cov, varNb);
}

// Rows r[0..7] of an 8 x 8 block into its columns: r[k] lane l = old r[l] lane k.
VESK_DORNETH_AVX2_INLINE void transposeLanes(__m256* r)
{
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// The unrotated windows of kLanes samples inside the image, as sampleLane
// computes them: each lane's four bilinear weights from its centre's
// fraction, its taps the pixels from its window's corner on. Sums and the
// previous group's correlation as in sampleLanesAvx2.
template <bool Correlate>
__attribute__((target("avx2"))) void shiftedLanesAvx2(const float* img, int w, int r, const float* gx,
                                                      const float* gy, float* block, float* sums,
                                                      const float* previous, const float* reference,
                                                      const float* mean, float* cov, float* varNb)
{
    const int side = 2 * r + 1;
    const __m256 GX = _mm256_loadu_ps(gx), GY = _mm256_loadu_ps(gy);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fx0 = _mm256_floor_ps(GX), fy0 = _mm256_floor_ps(GY);
    const __m256 fx = _mm256_sub_ps(GX, fx0), fy = _mm256_sub_ps(GY, fy0);
    const __m256 nfx = _mm256_sub_ps(one, fx), nfy = _mm256_sub_ps(one, fy);
    const __m256 w00 = _mm256_mul_ps(nfx, nfy), w10 = _mm256_mul_ps(fx, nfy);
    const __m256 w01 = _mm256_mul_ps(nfx, fy), w11 = _mm256_mul_ps(fx, fy);
    const __m256i radius = _mm256_set1_epi32(r);
    alignas(32) std::uint32_t corner[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(corner),
                       _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(_mm256_cvttps_epi32(fy0), radius),
                                                           _mm256_set1_epi32(w)),
                                        _mm256_sub_epi32(_mm256_cvttps_epi32(fx0), radius)));
    LaneSums<Correlate> sumsOf(previous, reference, mean);
    if (side == kLanes - 1) {
        // A window row and the pixel after it are eight floats: each lane's
        // row is read in one load, and a transposition puts every column in
        // lanes. The taps' values and order are those of the pairs below.
        for (int i = 0, q = 0; i < side; ++i) {
            __m256 upper[kLanes], lower[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const float* row = img + corner[l] + static_cast<std::size_t>(i) * w;
                upper[l] = _mm256_loadu_ps(row);
                lower[l] = _mm256_loadu_ps(row + w);
            }
            transposeLanes(upper);
            transposeLanes(lower);
            for (int k = 0; k < side; ++k, ++q) {
                __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, upper[k]), _mm256_mul_ps(w10, upper[k + 1]));
                v = _mm256_add_ps(v, _mm256_mul_ps(w01, lower[k]));
                v = _mm256_add_ps(v, _mm256_mul_ps(w11, lower[k + 1]));
                sumsOf.add(q, v, block);
            }
        }
        sumsOf.store(sums, cov, varNb);
        return;
    }
    int q = 0;
    for (int i = 0; i < side; ++i) {
        const float* upper[kLanes];
        const float* lower[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            upper[l] = img + corner[l] + static_cast<std::size_t>(i) * w;
            lower[l] = upper[l] + w;
        }
        for (int k = 0; k < side; ++k, ++q) {
            __m256 v00, v10, v01, v11;
            pairLanes(upper, v00, v10);
            pairLanes(lower, v01, v11);
            for (int l = 0; l < kLanes; ++l) {
                ++upper[l];
                ++lower[l];
            }
            __m256 v = _mm256_add_ps(_mm256_mul_ps(w00, v00), _mm256_mul_ps(w10, v10));
            v = _mm256_add_ps(v, _mm256_mul_ps(w01, v01));
            v = _mm256_add_ps(v, _mm256_mul_ps(w11, v11));
            sumsOf.add(q, v, block);
        }
    }
    sumsOf.store(sums, cov, varNb);
}

#endif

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
    mReferenceWindow.resize(static_cast<std::size_t>(side) * side * 2);
    mNeighbourWindow.resize(static_cast<std::size_t>(side) * side);
    setAutoDelete(true);
}

DornethDataCalculatorWorker::~DornethDataCalculatorWorker() = default;

MobImage<float> DornethDataCalculatorWorker::cornerImage(const MobImage<float>& image)
{
    const int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    if (!image.data() || w == 0 || h == 0 || image.channels() != 1)
        return MobImage<float>();
    MobImage<float> corners(image.width(), image.height(), 1, 4, image.undefinedValue());
    const float* img = image.data();
    float* out = corners.data();
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        const float* ra = img + static_cast<std::size_t>(y) * w;
        const float* rb = img + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
        float* o = out + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            const int x1 = std::min(x + 1, w - 1);
            o[4 * x] = ra[x];
            o[4 * x + 1] = ra[x1];
            o[4 * x + 2] = rb[x];
            o[4 * x + 3] = rb[x1];
        }
    }
    return corners;
}

float DornethDataCalculatorWorker::centreReference(int x, int y, float* window, float& variance)
{
    const int mx = x - mRegion.x, my = y - mRegion.y;
    const int mw = static_cast<int>(mMean.width()), mh = static_cast<int>(mMean.height());
    const float mean = mx >= 0 && my >= 0 && mx < mw && my < mh ? mMean(mx, my) : -1.0f;
    if (mean < 0.0f)
        return mean;
    readReference(x, y, window);
    const int side = 2 * (std::max(mWindowSize, 1) / 2) + 1;
    variance = 0.0f;
    for (int q = 0; q < side * side; ++q) {
        window[q] -= mean;
        variance += window[q] * window[q];
    }
    return mean;
}

void DornethDataCalculatorWorker::ReferenceRow::start(int row, int firstX, int width, int windowSize)
{
    const int side = 2 * (std::max(windowSize, 1) / 2) + 1;
    y = row;
    x0 = firstX;
    area = side * side;
    const std::size_t n = static_cast<std::size_t>(std::max(width, 0));
    if (windows.size() < n * area)
        windows.resize(n * area);
    means.resize(n);
    variances.resize(n);
    read.assign(n, 0);
}

const float* DornethDataCalculatorWorker::referenceWindow(int x, int y, float* scratch, float& mean, float& variance)
{
    ReferenceRow* row = mReferenceRow;
    const int i = x - (row ? row->x0 : 0);
    const int side = 2 * (std::max(mWindowSize, 1) / 2) + 1;
    if (!row || y != row->y || i < 0 || static_cast<std::size_t>(i) >= row->read.size() || row->area != side * side) {
        mean = centreReference(x, y, scratch, variance);
        return scratch;
    }
    float* window = row->windows.data() + static_cast<std::size_t>(i) * row->area;
    if (!row->read[i]) {
        row->means[i] = centreReference(x, y, window, row->variances[i]);
        row->read[i] = 1;
    }
    mean = row->means[i];
    variance = row->variances[i];
    return window;
}

bool DornethDataCalculatorWorker::onNeighbour(float gx, float gy) const
{
    const int nw = static_cast<int>(mNeighbour.width()), nh = static_cast<int>(mNeighbour.height());
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    return gx >= 0.0f && gy >= 0.0f && ix < nw && iy < nh &&
           (mNeighbourComplete || !(mNeighbour.data()[static_cast<std::size_t>(iy) * nw + ix] < 0.0f));
}

void DornethDataCalculatorWorker::readReference(int x, int y, float* out)
{
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const int w = static_cast<int>(mReference.width()), h = static_cast<int>(mReference.height());
    const float* img = mReference.data();
    const bool inside = x - r >= 0 && y - r >= 0 && x + r < w && y + r < h;
    for (int i = 0; i < side; ++i) {
        const int yy = inside ? y - r + i : clampIndex(y - r + i, h);
        const float* row = img + static_cast<std::size_t>(yy) * w;
        for (int k = 0; k < side; ++k)
            out[i * side + k] = row[inside ? x - r + k : clampIndex(x - r + k, w)];
    }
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
    // The samples of one reference pixel and one window pattern (scale and
    // angle; unrotated samples have one) are scored in groups of kLanes,
    // each exactly as one alone is: the windows are sampled lane by lane
    // (several lanes at once where the image holds them whole) and
    // correlated in the lanes' own summation order. A group is correlated
    // while the next one is sampled, so the last sampled group waits, with
    // its reference window, for the next.
    const unsigned int m = mSamples.channels();
    const bool rotated = m >= 8;
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const int area = side * side;
    const float invArea = 1.0f / static_cast<float>(area);
    const int nw = static_cast<int>(mNeighbour.width()), nh = static_cast<int>(mNeighbour.height());
    const float* nimg = mNeighbour.data();
#ifdef VESK_DORNETH_AVX2
    // The corner quads when they are the neighbour's.
    const float* corners = mNeighbourCorners && mNeighbourCorners->data() &&
                                   mNeighbourCorners->width() == mNeighbour.width() &&
                                   mNeighbourCorners->height() == mNeighbour.height() &&
                                   mNeighbourCorners->channels() == 4
                               ? mNeighbourCorners->data()
                               : nullptr;
#endif
    mNeighbourWindow.resize(static_cast<std::size_t>(area) * (2 * kLanes + 5));
    float* blocks[2] = {mNeighbourWindow.data(), mNeighbourWindow.data() + static_cast<std::size_t>(area) * kLanes};
    float* single = blocks[1] + static_cast<std::size_t>(area) * kLanes;
    // The pattern's tap offsets from the window's centre.
    float* tapX = single + area;
    float* tapY = tapX + area;
    float* scratch[2] = {mReferenceWindow.data(), mReferenceWindow.data() + area};
    float* base = mSamples.data();

    struct Group {
        std::int64_t lanes[kLanes];
        float gx[kLanes], gy[kLanes], mean[kLanes];
        bool inside[kLanes];
        int count = 0;
        const float* reference = nullptr;
        float varRef = 0.0f;
    };
    Group groups[2];
    int current = 0;       // the group being filled, sampled into blocks[current]
    bool waiting = false;  // groups[current ^ 1] is sampled and not yet correlated
    int free = 0;          // the scratch window the next pixel may be read into
    bool scratchUsed = false;
    const float* reference = nullptr; // the centred window of the pixel being read
    float varRef = 0.0f;
    float scale = 1.0f, c = 1.0f, sn = 0.0f;

    const auto store = [&](const Group& g, const float* cov, const float* varNb) {
        for (int l = 0; l < g.count; ++l)
            storeScore(base + static_cast<std::size_t>(g.lanes[l]) * m, g.mean[l], cov[l], varNb[l], g.varRef);
    };
    const auto submit = [&]() {
        Group& g = groups[current];
        if (g.count == 0)
            return;
        // Unused lanes repeat the first one (their results are dropped).
        for (int l = g.count; l < kLanes; ++l) {
            g.gx[l] = g.gx[0];
            g.gy[l] = g.gy[0];
            g.inside[l] = g.inside[0];
        }
        const Group* previous = waiting ? &groups[current ^ 1] : nullptr;
        const float* previousBlock = blocks[current ^ 1];
        float* block = blocks[current];
        float sums[kLanes], cov[kLanes], varNb[kLanes];
        bool vectorised = false;
#ifdef VESK_DORNETH_AVX2
        if (VeskCore::hasAvx2() && std::count(g.inside, g.inside + kLanes, true) >= kLanes / 2) {
            // A lane whose window leaves the image samples an inside lane's
            // window instead (it never reads beyond the image) and is
            // sampled with clamping below.
            const int safe = static_cast<int>(std::find(g.inside, g.inside + kLanes, true) - g.inside);
            float sx[kLanes], sy[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const int from = g.inside[l] ? l : safe;
                sx[l] = g.gx[from];
                sy[l] = g.gy[from];
            }
            if (rotated && corners && previous)
                sampleLanesAvx2<true>(QuadCorners{corners}, nw, area, tapX, tapY, sx, sy, block, sums,
                                      previousBlock, previous->reference, previous->mean, cov, varNb);
            else if (rotated && corners)
                sampleLanesAvx2<false>(QuadCorners{corners}, nw, area, tapX, tapY, sx, sy, block, sums, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
            else if (rotated && previous)
                sampleLanesAvx2<true>(PairCorners{nimg, nw}, nw, area, tapX, tapY, sx, sy, block, sums,
                                      previousBlock, previous->reference, previous->mean, cov, varNb);
            else if (rotated)
                sampleLanesAvx2<false>(PairCorners{nimg, nw}, nw, area, tapX, tapY, sx, sy, block, sums, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
            else if (previous)
                shiftedLanesAvx2<true>(nimg, nw, r, sx, sy, block, sums, previousBlock, previous->reference,
                                       previous->mean, cov, varNb);
            else
                shiftedLanesAvx2<false>(nimg, nw, r, sx, sy, block, sums, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
            vectorised = true;
        }
#endif
        if (previous && !vectorised)
            centredLanes(previousBlock, previous->reference, area, previous->mean, cov, varNb);
        if (previous)
            store(*previous, cov, varNb);
        bool clamped = !vectorised;
        for (int l = 0; l < kLanes; ++l) {
            if (vectorised && g.inside[l])
                continue;
            clamped = true;
            if (l >= g.count) {
                for (int q = 0; q < area; ++q)
                    block[q * kLanes + l] = block[q * kLanes];
                continue;
            }
            if (!rotated) {
                sampleLane(nimg, nw, nh, r, g.gx[l], g.gy[l], block, l);
                continue;
            }
            sampleRotatedWindow(nimg, nw, nh, r, g.gx[l], g.gy[l], scale, c, sn, single);
            for (int q = 0; q < area; ++q)
                block[q * kLanes + l] = single[q];
        }
        if (clamped)
            sumLanes(block, area, sums);
        for (int l = 0; l < kLanes; ++l)
            g.mean[l] = sums[l] * invArea;
        waiting = true;
        current ^= 1;
        groups[current].count = 0;
    };
    const auto drain = [&]() {
        submit();
        if (!waiting)
            return;
        const Group& g = groups[current ^ 1];
        float cov[kLanes], varNb[kLanes];
        centredLanes(blocks[current ^ 1], g.reference, area, g.mean, cov, varNb);
        store(g, cov, varNb);
        waiting = false;
    };
    // The offsets as sampleRotatedWindow computes them, from each tap's
    // column and row.
    float* column = tapY + area;
    float* row = column + area;
    for (int i = -r; i <= r; ++i)
        for (int k = -r; k <= r; ++k) {
            column[(i + r) * side + (k + r)] = static_cast<float>(k);
            row[(i + r) * side + (k + r)] = static_cast<float>(i);
        }
    float reach = 0.0f;
    const auto setPattern = [&]() {
        tapPattern(column, row, area, scale, c, sn, tapX, tapY);
        reach = rotatedWindowReach(r, scale, c, sn);
    };
    setPattern();
    int lastX = -2147483647, lastY = -2147483647;
    float meanRef = -1.0f;
    float lastAngle = 0.0f;
    for (std::int64_t j = first; j < end; ++j) {
        float* s = base + static_cast<std::size_t>(j) * m;
        const int x = static_cast<int>(s[kSampleRefX]);
        const int y = static_cast<int>(s[kSampleRefY]);
        if (x != lastX || y != lastY) {
            submit();
            lastX = x;
            lastY = y;
            // The waiting group keeps its reference window.
            if (scratchUsed) {
                free ^= 1;
                scratchUsed = false;
            }
            reference = referenceWindow(x, y, scratch[free], meanRef, varRef);
        }
        const float px = s[kSamplePosX], py = s[kSamplePosY];
        if (meanRef < 0.0f || !onNeighbour(px, py)) {
            clearScore(s);
            continue;
        }
        const float theta = rotated ? s[kSampleAngle] : 0.0f;
        if (rotated && (theta != lastAngle || s[kSampleScale] != scale)) {
            submit();
            if (theta != lastAngle) {
                lastAngle = theta;
                c = std::cos(theta);
                sn = std::sin(theta);
            }
            scale = s[kSampleScale];
            setPattern();
        }
        Group& g = groups[current];
        if (g.count == 0) {
            g.reference = reference;
            g.varRef = varRef;
            scratchUsed = scratchUsed || reference == scratch[free];
        }
        g.gx[g.count] = px;
        g.gy[g.count] = py;
        g.inside[g.count] = rotated ? rotatedWindowInside(nw, nh, reach, px, py)
                                    : shiftedWindowInside(nw, nh, r, px, py);
        g.lanes[g.count++] = j;
        if (g.count == kLanes)
            submit();
    }
    drain();
}

} // namespace VeskDorneth
