/*
 * Walks one region row and writes, for each pixel with samples, a run of consecutive slots in the
 * sample list. The counts image gives a pixel's run as (first sample, count), so rows can be
 * filled independently as long as those runs do not overlap. run() checks the images and the row,
 * then hands each pixel to fillPixel(), which needs no worker object and can also fill a list that
 * starts at a later sample.
 */
#include "VeskBramor/VeskDorneth/DornethDataFillerWorker.h"

#include <algorithm>

#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"

namespace VeskDorneth {

DornethDataFillerWorker::DornethDataFillerWorker(const MobImage<float>& lineParameters,
                                                 const MobImage<unsigned int>& sampleCounts, int row,
                                                 const ImageRegion& region, float step,
                                                 const MobImage<float>& samples)
    : mLineParameters(lineParameters), mSampleCounts(sampleCounts), mRow(row), mRegion(region), mStep(step),
      mSamples(samples)
{
    setAutoDelete(true);
}

DornethDataFillerWorker::~DornethDataFillerWorker() = default;

void DornethDataFillerWorker::fillPixel(const MobImage<float>& lineParameters,
                                        const MobImage<unsigned int>& sampleCounts, unsigned int x, unsigned int y,
                                        const ImageRegion& region, float step, MobImage<float>& samples,
                                        std::size_t base)
{
    const unsigned int* sc = sampleCounts.data() + sampleCounts.index(x, y, 0, 0);
    const unsigned int n = sc[1];
    // A run that starts before base is skipped whole; without this test the unsigned subtraction
    // below would wrap to a huge slot.
    if (n == 0 || sc[0] < base)
        return;
    const std::size_t f = sc[0] - base;
    const unsigned int m = samples.channels();
    // Never beyond the sample list.
    const std::size_t capacity = samples.width();
    if (f >= capacity)
        return;
    // A run that crosses the end of the list is cut short: f = 95, n = 10 and capacity 100 give
    // last = 100, so five samples are written.
    const std::size_t last = std::min<std::size_t>(f + n, capacity);
    const float* lp = lineParameters.data() + lineParameters.index(x, y, 0, 0);
    const float ox = lp[kLineStartX], oy = lp[kLineStartY], dx = lp[kLineDirX], dy = lp[kLineDirY];
    const float u0 = lp[kSegmentStart];
    const bool rotated = m > 6 && lineParameters.channels() > kWindowAngle;
    const float rx = static_cast<float>(static_cast<int>(x) + region.x);
    const float ry = static_cast<float>(static_cast<int>(y) + region.y);
    float* s = samples.data() + f * m;
    for (std::size_t j = f; j < last; ++j, s += m) {
        // Computed from the index rather than accumulated, so rounding errors do not build up
        // along the line: u0 = 2 and step = 0.5 put the third sample at u = 3.
        const float u = u0 + static_cast<float>(j - f) * step;
        s[kSampleMean] = 0.0f;
        s[kSampleScore] = 0.0f;
        s[kSampleRefX] = rx;
        s[kSampleRefY] = ry;
        s[kSamplePosX] = ox + u * dx;
        s[kSamplePosY] = oy + u * dy;
        if (rotated) {
            s[kSampleScale] = lp[kScaleRatio];
            s[kSampleAngle] = lp[kWindowAngle];
        }
    }
}

void DornethDataFillerWorker::run()
{
    if (!mSampleCounts.data() || !mLineParameters.data() || !mSamples.data())
        return;
    if (mRow < 0 || static_cast<unsigned int>(mRow) >= mSampleCounts.height())
        return;
    // The narrower of the two images bounds x, so both can be indexed.
    const unsigned int w = std::min(mSampleCounts.width(), mLineParameters.width());
    for (unsigned int x = 0; x < w; ++x)
        fillPixel(mLineParameters, mSampleCounts, x, static_cast<unsigned int>(mRow), mRegion, mStep, mSamples);
}

} // namespace VeskDorneth
