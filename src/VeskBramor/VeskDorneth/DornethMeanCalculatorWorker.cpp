/*
 * Slides a square window over one rectangular part of a region and writes the mean, and on request
 * the variance, of the image's first channel. The constructor stores the inputs and run does all
 * the work, summing every window afresh, so no pixel depends on another. The outputs are indexed
 * from the region's corner, the image from its own.
 */
#include "VeskBramor/VeskDorneth/DornethMeanCalculatorWorker.h"

#include <algorithm>

namespace VeskDorneth {

DornethMeanCalculatorWorker::DornethMeanCalculatorWorker(const MobImage<float>& image, const ImageRegion& region,
                                                         const ImageRegion& part, int windowSize,
                                                         const MobImage<float>& mean,
                                                         const MobImage<float>& variance, bool withVariance)
    : mImage(image), mRegion(region), mPart(part), mWindowSize(windowSize), mMean(mean), mVariance(variance),
      mWithVariance(withVariance)
{
    setAutoDelete(true);
}

DornethMeanCalculatorWorker::~DornethMeanCalculatorWorker() = default;

void DornethMeanCalculatorWorker::run()
{
    // Without a mean image or a source there is nothing to write; a missing variance image merely
    // turns the variance off.
    if (!mMean.data() || !mImage.data())
        return;
    const bool variance = mWithVariance && mVariance.data();
    // Even sizes grow to the next odd one: 4 gives r = 2 and side = 5. Sizes below 2 give a single
    // pixel.
    const int r = std::max(mWindowSize, 1) / 2;
    const int side = 2 * r + 1;
    const float area = static_cast<float>(side * side);
    const int w = static_cast<int>(mImage.width()), h = static_cast<int>(mImage.height());
    const unsigned int ch = mImage.channels();
    const float* img = mImage.data();
    const int x1 = std::min<int>(mPart.x + mPart.width, static_cast<int>(mMean.width()));
    const int y1 = std::min<int>(mPart.y + mPart.height, static_cast<int>(mMean.height()));
    for (int y = std::max(mPart.y, 0); y < y1; ++y) {
        for (int x = std::max(mPart.x, 0); x < x1; ++x) {
            const int X = x + mRegion.x, Y = y + mRegion.y;
            // With w = 100 and r = 2, X may run from 2 to 97.
            if (X < r || X >= w - r || Y < r || Y >= h - r) {
                mMean(x, y) = mMean.undefinedValue();
                if (variance)
                    mVariance(x, y) = mVariance.undefinedValue();
                continue;
            }
            float sum = 0.0f;
            for (int v = Y - r; v <= Y + r; ++v) {
                const float* row = img + (static_cast<std::size_t>(v) * w + (X - r)) * ch;
                for (int u = 0; u < side; ++u)
                    sum += row[u * ch];
            }
            const float mean = sum / area;
            mMean(x, y) = mean;
            if (variance) {
                // The second pass needs the finished mean.
                float sq = 0.0f;
                for (int v = Y - r; v <= Y + r; ++v) {
                    const float* row = img + (static_cast<std::size_t>(v) * w + (X - r)) * ch;
                    for (int u = 0; u < side; ++u) {
                        const float d = row[u * ch] - mean;
                        sq += d * d;
                    }
                }
                mVariance(x, y) = sq / area;
            }
        }
    }
}

} // namespace VeskDorneth
