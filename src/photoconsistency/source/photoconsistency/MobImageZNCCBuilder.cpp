#include "photoconsistency/MobImageZNCCBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

using namespace PhotoconsistencyInternal;

template <class T>
void MobImageZNCCBuilderWorker<T>::run()
{
    const unsigned int w = mX.mWidth;
    const std::size_t base = static_cast<std::size_t>(w) * mRow;
    const unsigned int end = mX1 < w ? mX1 : w;
    for (unsigned int x = mX0; x < end; ++x) {
        const std::size_t i = base + x;
        float rho, gradient, cost;
        if (ZNCCRules::pixel(mX.mPointers[0][i], mX.mPointers[1][i], mX.mPointers[2][i], mY.mPointers[0][i],
                             mY.mPointers[1][i], mY.mPointers[2][i], mOutput.mPointers[0][i], mOutput.mUndefined[0],
                             mMinimumVariance, mMaximumCost, rho, gradient, cost)) {
            mOutput.mPointers[1][i] = rho;
            mOutput.mPointers[2][i] = gradient;
            mOutput.mPointers[3][i] = cost;
        } else {
            mOutput.mPointers[1][i] = mOutput.mUndefined[1];
            mOutput.mPointers[2][i] = mOutput.mUndefined[2];
            mOutput.mPointers[3][i] = mOutput.mUndefined[3];
        }
    }
}

template class MobImageZNCCBuilderWorker<float>;

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost)
{
    return build(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost,
                 PixelRegion::whole(x.mWidth, x.mHeight));
}

MobImage<float> MobImageZNCCBuilder::build(MobImage<float> x, MobImage<float> meanX, MobImage<float> varianceX,
                                           MobImage<float> y, MobImage<float> meanY, MobImage<float> varianceY,
                                           MobImage<float> meanXY, float minimumVariance, float maximumCost,
                                           const PixelRegion& region)
{
    const MobImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    const unsigned int w = x.mWidth, h = x.mHeight;
    if (w == 0 || h == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(w, h, 3, 1, 1e20f);
    MobImageContainer<float> cx = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> cy = pooledHostContainer<float>(w, h, 3);
    MobImageContainer<float> co = pooledHostContainer<float>(w, h, 4);
    // Images of another size are refused here ("invalid image container").
    cx.set(x, meanX, varianceX);
    cy.set(y, meanY, varianceY);
    co.set(meanXY, output.slice(0), output.slice(1), output.slice(2));
    const PixelRegion r = region.within(w, h);
    MobImageJobs::perRow(r.height(), [&](unsigned int row) {
        return new MobImageZNCCBuilderWorker<float>(cx, cy, co, minimumVariance, maximumCost, r.y0 + row, r.x0, r.x1);
    });
    return output;
}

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

} // namespace

MobImage<float> MobImageZNCCBuilder::buildWithStatistics(MobImage<float> x, MobImage<float> meanX,
                                                         MobImage<float> varianceX, MobImage<float> y,
                                                         unsigned int window, float minimumVariance,
                                                         float maximumCost, const PixelRegion& region)
{
    const MobImage<float>* all[4] = {&x, &meanX, &varianceX, &y};
    for (const MobImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mDepth == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    const unsigned int w = x.mWidth, hgt = x.mHeight;
    if (w == 0 || hgt == 0 || !x.mData || !meanX.mData || !varianceX.mData || !y.mData)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(w, hgt, 3, 1, 1e20f);
    const PixelRegion c = region.within(w, hgt);
    if (c.empty())
        return output;
    const unsigned int h = MobImageMeanCalculatorEx::effectiveWindow(window) / 2;
    const PixelRegion rows = c.grownRows(h, w, hgt);
    // The row pass's sums of y, of its squares and of the product, and the
    // counts of their defined samples, over the region's columns.
    const unsigned int cw = c.width(), rh = rows.height();
    MobImage<float> sums = pooledHost<float>(cw, rh, 3, 1, 0.0f);
    MobImage<int> counts = pooledHost<int>(cw, rh, 2, 1, 0);
    const std::size_t plane = static_cast<std::size_t>(cw) * rh;
    const float ux = x.mUndefinedValue, uy = y.mUndefinedValue;
    // The columns and rows whose windows stay within the image.
    const unsigned int lo = std::max(c.x0, h), hi = std::min(c.x1, w > h ? w - h : 0u);
    const unsigned int first = std::max(c.y0, h), last = std::min(c.y1, hgt > h ? hgt - h : 0u);
    const bool parallel = plane > 4096;
    // Each window's samples are added in the order of the separate passes,
    // one offset after the other for a whole row: an undefined sample adds
    // zero, which leaves a sum as it is.
#pragma omp parallel for schedule(static) if (parallel)
    for (unsigned int j = 0; j < rh; ++j) {
        const std::size_t in = static_cast<std::size_t>(rows.y0 + j) * w;
        float* sy = sums.mData + static_cast<std::size_t>(j) * cw;
        float* sy2 = sy + plane;
        float* sp = sy + 2 * plane;
        int* ny = counts.mData + static_cast<std::size_t>(j) * cw;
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
            const float* ry = y.mData + in + (lo + o - h);
            const float* rx = x.mData + in + (lo + o - h);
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
    // The column pass: the means, y's variance and the ZNCC.
    const std::size_t p = static_cast<std::size_t>(w) * hgt;
#pragma omp parallel if (parallel)
    {
        std::vector<float> cs(cw), cs2(cw), csp(cw);
        std::vector<int> cn(cw), cnp(cw);
#pragma omp for schedule(static)
        for (unsigned int yy = c.y0; yy < c.y1; ++yy) {
            const std::size_t base = static_cast<std::size_t>(yy) * w;
            float* rho = output.mData + base;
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
                const std::size_t e = static_cast<std::size_t>(k - rows.y0) * cw;
                const float* a = sums.mData + e;
                const float* a2 = a + plane;
                const float* ap = a + 2 * plane;
                const int* an = counts.mData + e;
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
                if (ZNCCRules::pixel(x.mData[at], meanX.mData[at], varianceX.mData[at], y.mData[at], meanY,
                                     varianceY, meanXY, ux, minimumVariance, maximumCost, r, g, e)) {
                    rho[xx] = r;
                    gradient[xx] = g;
                    cost[xx] = e;
                }
            }
        }
    }
    return output;
}

float MobImageZNCCBuilder::totalCost(MobImage<float> image, const PixelRegion& region)
{
    if (image.mDepth != 3 || image.mChannels != 1)
        return 0.0f;
    const PixelRegion r = region.within(image.mWidth, image.mHeight);
    const float u = image.mUndefinedValue;
    float total = 0.0f;
    for (unsigned int y = r.y0; y < r.y1; ++y) {
        const float* row = image.mData + image.index(0, y, 2, 0);
        float sum = 0.0f;
        for (unsigned int x = r.x0; x < r.x1; ++x)
            if (row[x] != u)
                sum += row[x];
        total += sum;
    }
    return total;
}

float MobImageZNCCBuilder::totalCost(MobImage<float> image)
{
    if (image.mDepth != 3)
        return 0.0f;
    const float s = MobImageMathUtils::sum(image.slice(2));
    return s == image.mUndefinedValue ? 0.0f : s;
}

MobDeviceImage<float> MobImageZNCCBuilder::build(MobDeviceImage<float> x, MobDeviceImage<float> meanX,
                                                 MobDeviceImage<float> varianceX, MobDeviceImage<float> y,
                                                 MobDeviceImage<float> meanY, MobDeviceImage<float> varianceY,
                                                 MobDeviceImage<float> meanXY, float minimumVariance,
                                                 float maximumCost)
{
    const MobDeviceImage<float>* all[7] = {&x, &meanX, &varianceX, &y, &meanY, &varianceY, &meanXY};
    for (const MobDeviceImage<float>* i : all)
        VESK_ASSERT(i->mWidth == x.mWidth && i->mHeight == x.mHeight && i->mSlices == 1 && i->mChannels == 1,
                    "input images should have the same size and only one channel!");
    return MobCuda::buildZNCC(x, meanX, varianceX, y, meanY, varianceY, meanXY, minimumVariance, maximumCost);
}
