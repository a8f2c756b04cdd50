#include "photoconsistency/MobImageZNCCRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    // Each window's samples are added in the order of the separate passes,
    // one offset after the other for a whole row: an undefined sample adds
    // zero, which leaves a sum as it is.
#pragma omp parallel for schedule(static) if (mParallel)
    for (unsigned int j = j0; j < j1; ++j) {
        const std::size_t in = static_cast<std::size_t>(mRows.y0 + j) * w;
        float* sy = sums + static_cast<std::size_t>(j) * cw;
        float* sy2 = sy + plane;
        float* sp = sy + 2 * plane;
        int* ny = counts + static_cast<std::size_t>(j) * cw;
        int* np = ny + plane;
        std::fill(sy, sy + cw, 0.0f);
        std::fill(sy2, sy2 + cw, 0.0f);
        std::fill(sp, sp + cw, 0.0f);
        std::fill(ny, ny + cw, 0);
        std::fill(np, np + cw, 0);
        if (lo >= hi)
            continue;
        const unsigned int i0 = lo - c.x0, i1 = hi - c.x0;
        for (unsigned int o = 0; o <= 2 * h; ++o) {
            // Sample o of the window of column c.x0 + i.
            const float* ry = yData + in + (lo + o - h);
            const float* rx = xData + in + (lo + o - h);
#pragma omp simd
            for (unsigned int i = i0; i < i1; ++i) {
                // The products are formed whether or not they are kept,
                // and kept by masks: the loop runs without a branch.
                const float v = ry[i - i0], u = rx[i - i0];
                const std::uint32_t definedY = -static_cast<std::uint32_t>(v != uy);
                const std::uint32_t both = definedY & -static_cast<std::uint32_t>(u != ux);
                const float p = kept(u * v, both) + kept(u, ~both);
                const std::uint32_t definedP = -static_cast<std::uint32_t>(p != ux);
                sy[i] += kept(v, definedY);
                sy2[i] += kept(v * v, definedY);
                sp[i] += kept(p, definedP);
                ny[i] -= static_cast<int>(definedY);
                np[i] -= static_cast<int>(definedP);
            }
        }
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
    // The column pass: the means, y's variance and the ZNCC.
#pragma omp parallel if (mParallel)
    {
        std::vector<float> cs(cw), cs2(cw), csp(cw);
        std::vector<int> cn(cw), cnp(cw);
#pragma omp for schedule(static)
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
            std::fill(cs.begin(), cs.end(), 0.0f);
            std::fill(cs2.begin(), cs2.end(), 0.0f);
            std::fill(csp.begin(), csp.end(), 0.0f);
            std::fill(cn.begin(), cn.end(), 0);
            std::fill(cnp.begin(), cnp.end(), 0);
            for (unsigned int k = yy - h; k <= yy + h; ++k) {
                const std::size_t e = static_cast<std::size_t>(k - rows0) * cw;
                const float* a = sums + e;
                const float* a2 = a + plane;
                const float* ap = a + 2 * plane;
                const int* an = counts + e;
                const int* anp = an + plane;
#pragma omp simd
                for (unsigned int i = i0; i < i1; ++i) {
                    cs[i] += a[i];
                    cs2[i] += a2[i];
                    csp[i] += ap[i];
                    cn[i] += an[i];
                    cnp[i] += anp[i];
                }
            }
            for (unsigned int i = i0; i < i1; ++i) {
                const unsigned int xx = c.x0 + i;
                const std::size_t at = base + xx;
                const int n = cn[i], np = cnp[i];
                const float meanY = n > 0 ? cs[i] / static_cast<float>(static_cast<unsigned int>(n)) : uy;
                const float varianceY =
                    n > 0 ? cs2[i] / static_cast<float>(static_cast<unsigned int>(n)) - meanY * meanY : uy;
                const float meanXY = np > 0 ? csp[i] / static_cast<float>(static_cast<unsigned int>(np)) : ux;
                float r, g, e;
                if (ZNCCRules::pixel(xData[at], mxData[at], vxData[at], yData[at], meanY, varianceY, meanXY, ux,
                                     mMinimumVariance, mMaximumCost, r, g, e)) {
                    rho[xx] = r;
                    gradient[xx] = g;
                    cost[xx] = e;
                }
            }
        }
    }
}
