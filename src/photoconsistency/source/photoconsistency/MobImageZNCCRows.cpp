#include "photoconsistency/MobImageZNCCRows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageZNCCBuilder.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"

using namespace PhotoconsistencyInternal;

namespace {

// v where the mask is all ones, +0 where it is zero.
inline float kept(float v, std::uint32_t mask)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits &= mask;
    float r;
    std::memcpy(&r, &bits, 4);
    return r;
}

// The row sums of one window (Lanes 1) or of four side by side (Lanes 4)
// over its n samples y[o], x[o]: y and y squared where y is defined, the
// product (x times y where both are defined, x elsewhere) where it is
// defined, and the counts of both; an undefined sample adds zero.
template <int Lanes>
void windowSums(const float* y, const float* x, unsigned int n, float ux, float uy, float* sy, float* sy2, float* sp,
                int* ny, int* np);

template <>
inline void windowSums<1>(const float* y, const float* x, unsigned int n, float ux, float uy, float* sy, float* sy2,
                          float* sp, int* ny, int* np)
{
    float ay = 0.0f, ay2 = 0.0f, ap = 0.0f;
    int cy = 0, cp = 0;
    for (unsigned int o = 0; o < n; ++o) {
        const float v = y[o], u = x[o];
        const std::uint32_t definedY = -static_cast<std::uint32_t>(v != uy);
        const std::uint32_t both = definedY & -static_cast<std::uint32_t>(u != ux);
        const float p = kept(u * v, both) + kept(u, ~both);
        const std::uint32_t definedP = -static_cast<std::uint32_t>(p != ux);
        ay += kept(v, definedY);
        ay2 += kept(v * v, definedY);
        ap += kept(p, definedP);
        cy -= static_cast<int>(definedY);
        cp -= static_cast<int>(definedP);
    }
    *sy = ay, *sy2 = ay2, *sp = ap, *ny = cy, *np = cp;
}

template <>
inline void windowSums<4>(const float* y, const float* x, unsigned int n, float ux, float uy, float* sy, float* sy2,
                          float* sp, int* ny, int* np)
{
    const __m128 undefinedX = _mm_set1_ps(ux), undefinedY = _mm_set1_ps(uy);
    __m128 ay = _mm_setzero_ps(), ay2 = _mm_setzero_ps(), ap = _mm_setzero_ps();
    __m128i cy = _mm_setzero_si128(), cp = _mm_setzero_si128();
    for (unsigned int o = 0; o < n; ++o) {
        const __m128 v = _mm_loadu_ps(y + o), u = _mm_loadu_ps(x + o);
        const __m128 definedY = _mm_cmpneq_ps(v, undefinedY);
        const __m128 both = _mm_and_ps(definedY, _mm_cmpneq_ps(u, undefinedX));
        const __m128 p = _mm_add_ps(_mm_and_ps(both, _mm_mul_ps(u, v)), _mm_andnot_ps(both, u));
        const __m128 definedP = _mm_cmpneq_ps(p, undefinedX);
        ay = _mm_add_ps(ay, _mm_and_ps(v, definedY));
        ay2 = _mm_add_ps(ay2, _mm_and_ps(_mm_mul_ps(v, v), definedY));
        ap = _mm_add_ps(ap, _mm_and_ps(p, definedP));
        cy = _mm_sub_epi32(cy, _mm_castps_si128(definedY));
        cp = _mm_sub_epi32(cp, _mm_castps_si128(definedP));
    }
    _mm_storeu_ps(sy, ay);
    _mm_storeu_ps(sy2, ay2);
    _mm_storeu_ps(sp, ap);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ny), cy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(np), cp);
}

// The row sums of the rows of an output row's windows: n rows from sums
// and counts, cw apart, the planes (y, y squared, product; y and product
// counts) plane apart.
struct WindowRows {
    const float* sums;
    const int* counts;
    unsigned int cw;
    std::size_t plane;
    unsigned int n;
};
// An output row's inputs and outputs from its region's first column.
struct PixelRow {
    const float *x, *meanX, *varianceX, *y;
    float *rho, *gradient, *cost;
};
struct ScoreInputs {
    float minimumVariance, maximumCost, ux, uy;
};

// Column i of the row (one column, Lanes 1) or columns i to i + 3 (Lanes 4):
// the window sums down the rows, y's mean and variance and the product's
// mean, then ZNCCRules::pixel; an invalid pixel keeps its undefined output.
template <int Lanes>
void scoreColumns(const WindowRows& r, const PixelRow& px, unsigned int i, const ScoreInputs& in);

template <>
inline void scoreColumns<1>(const WindowRows& r, const PixelRow& px, unsigned int i, const ScoreInputs& in)
{
    float cs = 0.0f, cs2 = 0.0f, csp = 0.0f;
    int cn = 0, cnp = 0;
    for (unsigned int k = 0; k < r.n; ++k) {
        const std::size_t e = static_cast<std::size_t>(k) * r.cw + i;
        cs += r.sums[e];
        cs2 += r.sums[e + r.plane];
        csp += r.sums[e + 2 * r.plane];
        cn += r.counts[e];
        cnp += r.counts[e + r.plane];
    }
    const float meanY = cn > 0 ? cs / static_cast<float>(static_cast<unsigned int>(cn)) : in.uy;
    const float varianceY = cn > 0 ? cs2 / static_cast<float>(static_cast<unsigned int>(cn)) - meanY * meanY : in.uy;
    const float meanXY = cnp > 0 ? csp / static_cast<float>(static_cast<unsigned int>(cnp)) : in.ux;
    float rho, g, e;
    if (ZNCCRules::pixel(px.x[i], px.meanX[i], px.varianceX[i], px.y[i], meanY, varianceY, meanXY, in.ux,
                         in.minimumVariance, in.maximumCost, rho, g, e)) {
        px.rho[i] = rho;
        px.gradient[i] = g;
        px.cost[i] = e;
    }
}

// a where the mask is set, b elsewhere.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The single-precision value of f(double(a)) for each lane of a, f taking and
// giving two doubles.
template <class F>
inline __m128 throughDoubles(__m128 a, F f)
{
    const __m128d lo = f(_mm_cvtps_pd(a)), hi = f(_mm_cvtps_pd(_mm_movehl_ps(a, a)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

template <>
inline void scoreColumns<4>(const WindowRows& r, const PixelRow& px, unsigned int i, const ScoreInputs& in)
{
    __m128 cs = _mm_setzero_ps(), cs2 = _mm_setzero_ps(), csp = _mm_setzero_ps();
    __m128i cn = _mm_setzero_si128(), cnp = _mm_setzero_si128();
    for (unsigned int k = 0; k < r.n; ++k) {
        const std::size_t e = static_cast<std::size_t>(k) * r.cw + i;
        cs = _mm_add_ps(cs, _mm_loadu_ps(r.sums + e));
        cs2 = _mm_add_ps(cs2, _mm_loadu_ps(r.sums + e + r.plane));
        csp = _mm_add_ps(csp, _mm_loadu_ps(r.sums + e + 2 * r.plane));
        cn = _mm_add_epi32(cn, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.counts + e)));
        cnp = _mm_add_epi32(cnp, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.counts + e + r.plane)));
    }
    // The counts are at most a window's samples: exact as floats.
    const __m128 ux = _mm_set1_ps(in.ux), uy = _mm_set1_ps(in.uy);
    const __m128 someY = _mm_castsi128_ps(_mm_cmpgt_epi32(cn, _mm_setzero_si128()));
    const __m128 someP = _mm_castsi128_ps(_mm_cmpgt_epi32(cnp, _mm_setzero_si128()));
    const __m128 nY = _mm_cvtepi32_ps(cn), nP = _mm_cvtepi32_ps(cnp);
    const __m128 meanY = select(someY, _mm_div_ps(cs, nY), uy);
    const __m128 varianceY = select(someY, _mm_sub_ps(_mm_div_ps(cs2, nY), _mm_mul_ps(meanY, meanY)), uy);
    const __m128 meanXY = select(someP, _mm_div_ps(csp, nP), ux);
    // ZNCCRules::pixel in lanes.
    const __m128 X = _mm_loadu_ps(px.x + i), mX = _mm_loadu_ps(px.meanX + i), vX = _mm_loadu_ps(px.varianceX + i);
    const __m128 Y = _mm_loadu_ps(px.y + i);
    const __m128 minimum = _mm_set1_ps(in.minimumVariance);
    __m128 invalid = _mm_or_ps(_mm_cmpeq_ps(meanXY, ux),
                               _mm_or_ps(_mm_cmplt_ps(vX, minimum), _mm_cmplt_ps(varianceY, minimum)));
    const __m128 root = _mm_sqrt_ps(_mm_mul_ps(vX, varianceY));
    const __m128 s = throughDoubles(root, [](__m128d d) { return _mm_div_pd(_mm_set1_pd(1.0), d); });
    const __m128 rho = _mm_mul_ps(_mm_sub_ps(meanXY, _mm_mul_ps(meanY, mX)), s);
    // vX < vY ? vX : vY, as the rule takes it (vY when they are unordered).
    const __m128 less = _mm_cmplt_ps(vX, varianceY);
    const __m128 m = select(less, vX, varianceY);
    const __m128 weight =
        throughDoubles(m, [](__m128d d) { return _mm_div_pd(d, _mm_add_pd(d, _mm_set1_pd(0.0015))); });
    const __m128 cost = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), rho), weight);
    invalid = _mm_or_ps(invalid, _mm_cmpgt_ps(cost, _mm_set1_ps(in.maximumCost)));
    const __m128 q = _mm_div_ps(rho, varianceY);
    const __m128 gradient = _mm_mul_ps(
        _mm_add_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(mX, s), _mm_mul_ps(s, X)), _mm_mul_ps(q, meanY)), _mm_mul_ps(q, Y)),
        weight);
    const __m128 undefined = _mm_set1_ps(1e20f);
    _mm_storeu_ps(px.rho + i, select(invalid, undefined, rho));
    _mm_storeu_ps(px.gradient + i, select(invalid, undefined, gradient));
    _mm_storeu_ps(px.cost + i, select(invalid, undefined, cost));
}

bool sameShape(const MobImage<float>& a, const MobImage<float>& b)
{
    return a.mData && a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mDepth == 1 && a.mChannels == 1;
}

} // namespace

MobImageZNCCRows::MobImageZNCCRows(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                   MobImage<float> y, unsigned int window, float minimumVariance, float maximumCost,
                                   const PixelRegion& region)
    : mX(x), mMeanX(meanX), mVarianceX(varianceX), mY(y), mMinimumVariance(minimumVariance),
      mMaximumCost(maximumCost)
{
    const unsigned int w = x.mWidth, hgt = x.mHeight;
    if (w == 0 || hgt == 0 || !sameShape(x, x) || !sameShape(meanX, x) || !sameShape(varianceX, x) ||
        !sameShape(y, x))
        return;
    MobImagePool::initialize();
    mOutput = pooledHost<float>(w, hgt, 3, 1, 1e20f);
    mRegion = region.within(w, hgt);
    if (mRegion.empty())
        return;
    mHalf = MobImageMeanCalculatorEx::effectiveWindow(window) / 2;
    mRows = mRegion.grownRows(mHalf, w, hgt);
    const unsigned int cw = mRegion.width(), rh = mRows.height();
    mSums = pooledHost<float>(cw, rh, 3, 1, 0.0f);
    mCounts = pooledHost<int>(cw, rh, 2, 1, 0);
    mParallel = static_cast<std::size_t>(cw) * rh > 4096;
}

void MobImageZNCCRows::sumRows(unsigned int y0, unsigned int y1)
{
    if (mRows.empty())
        return;
    y0 = std::max(y0, mRows.y0);
    y1 = std::min(y1, mRows.y1);
    if (y0 >= y1)
        return;
    const PixelRegion& c = mRegion;
    const unsigned int w = mX.mWidth, h = mHalf;
    const unsigned int cw = c.width(), rh = mRows.height();
    const std::size_t plane = static_cast<std::size_t>(cw) * rh;
    const float ux = mX.mUndefinedValue, uy = mY.mUndefinedValue;
    // The columns whose windows stay within the image.
    const unsigned int lo = std::max(c.x0, h), hi = std::min(c.x1, w > h ? w - h : 0u);
    const float* xData = mX.mData;
    const float* yData = mY.mData;
    float* sums = mSums.mData;
    int* counts = mCounts.mData;
    const unsigned int j0 = y0 - mRows.y0, j1 = y1 - mRows.y0;
    // Each window's samples are added in the order of the separate passes:
    // an undefined sample adds zero, which leaves a sum as it is. The
    // columns whose windows leave the image hold zeros.
#pragma omp parallel for schedule(static) if (mParallel)
    for (unsigned int j = j0; j < j1; ++j) {
        const std::size_t in = static_cast<std::size_t>(mRows.y0 + j) * w;
        float* sy = sums + static_cast<std::size_t>(j) * cw;
        float* sy2 = sy + plane;
        float* sp = sy + 2 * plane;
        int* ny = counts + static_cast<std::size_t>(j) * cw;
        int* np = ny + plane;
        const unsigned int i0 = lo < hi ? lo - c.x0 : cw, i1 = lo < hi ? hi - c.x0 : cw;
        for (const auto& [from, to] : {std::make_pair(0u, i0), std::make_pair(i1, cw)}) {
            std::fill(sy + from, sy + to, 0.0f);
            std::fill(sy2 + from, sy2 + to, 0.0f);
            std::fill(sp + from, sp + to, 0.0f);
            std::fill(ny + from, ny + to, 0);
            std::fill(np + from, np + to, 0);
        }
        if (lo >= hi)
            continue;
        // The samples of the window of column c.x0 + i start at column
        // lo - h + (i - i0) of the row.
        const float* ry = yData + in + (lo - h);
        const float* rx = xData + in + (lo - h);
        // Four windows at a time, their sums in registers over the window's
        // samples; the rest one by one: the same additions in the same order.
        unsigned int i = i0;
        for (; i + 4 <= i1; i += 4)
            windowSums<4>(ry + (i - i0), rx + (i - i0), 2 * h + 1, ux, uy, sy + i, sy2 + i, sp + i, ny + i, np + i);
        for (; i < i1; ++i)
            windowSums<1>(ry + (i - i0), rx + (i - i0), 2 * h + 1, ux, uy, sy + i, sy2 + i, sp + i, ny + i, np + i);
    }
}

void MobImageZNCCRows::scoreRows(unsigned int y0, unsigned int y1)
{
    if (mRows.empty())
        return;
    y0 = std::max(y0, mRegion.y0);
    y1 = std::min(y1, mRegion.y1);
    if (y0 >= y1)
        return;
    const PixelRegion& c = mRegion;
    const unsigned int w = mX.mWidth, hgt = mX.mHeight, h = mHalf;
    const unsigned int cw = c.width(), rh = mRows.height();
    const std::size_t plane = static_cast<std::size_t>(cw) * rh;
    const float ux = mX.mUndefinedValue, uy = mY.mUndefinedValue;
    const unsigned int lo = std::max(c.x0, h), hi = std::min(c.x1, w > h ? w - h : 0u);
    // The rows whose windows stay within the image.
    const unsigned int first = std::max(c.y0, h), last = std::min(c.y1, hgt > h ? hgt - h : 0u);
    const std::size_t p = static_cast<std::size_t>(w) * hgt;
    const float* sums = mSums.mData;
    const int* counts = mCounts.mData;
    float* out = mOutput.mData;
    const float* xData = mX.mData;
    const float* mxData = mMeanX.mData;
    const float* vxData = mVarianceX.mData;
    const float* yData = mY.mData;
    const unsigned int rows0 = mRows.y0;
    // The column pass: the means, y's variance and the ZNCC, four columns
    // at a time where they can (their window sums in registers, the same
    // additions in the same order, the pixel rule in lanes), the rest one
    // by one.
    const ScoreInputs in{mMinimumVariance, mMaximumCost, ux, uy};
#pragma omp parallel for schedule(static) if (mParallel)
    for (unsigned int yy = y0; yy < y1; ++yy) {
        const std::size_t base = static_cast<std::size_t>(yy) * w;
        float* rho = out + base;
        float* gradient = rho + p;
        float* cost = rho + 2 * p;
        // A window that leaves the image has no statistics.
        for (unsigned int xx = c.x0; xx < c.x1; ++xx)
            rho[xx] = gradient[xx] = cost[xx] = 1e20f;
        if (yy < first || yy >= last || lo >= hi)
            continue;
        const unsigned int i0 = lo - c.x0, i1 = hi - c.x0;
        const std::size_t e = static_cast<std::size_t>(yy - h - rows0) * cw;
        const WindowRows rows{sums + e, counts + e, cw, plane, 2 * h + 1};
        const std::size_t at = base + c.x0;
        const PixelRow px{xData + at, mxData + at, vxData + at, yData + at, rho + c.x0, gradient + c.x0, cost + c.x0};
        unsigned int i = i0;
        for (; i + 4 <= i1; i += 4)
            scoreColumns<4>(rows, px, i, in);
        for (; i < i1; ++i)
            scoreColumns<1>(rows, px, i, in);
    }
}
