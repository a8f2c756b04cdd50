/*
 * Turns a reference pixel's depth interval into a stretch of its epipolar line in one neighbour
 * image and counts the samples on it. prepare shapes the two output images, which the caller owns
 * and must keep alive, and sampleRow then fills them one row at a time. The geometry object works
 * in camera-matrix pixels; the row code converts its result to level pixels. run hands the running
 * total to the next row, so that the offsets form one gapless list.
 */
#include "VeskBramor/VeskDorneth/DornethMrfDataCalculatorWorker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VeskCore/Logger.h"

namespace VeskDorneth {

DornethMrfDataCalculatorWorker::DornethMrfDataCalculatorWorker(
    const CameraMatrix& reference, const CameraMatrix& neighbour, unsigned int neighbourWidth,
    unsigned int neighbourHeight, const ImageRegion& region, const DornethSamplingParameters& parameters,
    const MobImage<float>& rangeImage, const MobImage<float>& varianceImage, const MobImage<float>& referenceImage,
    MobImage<float>& lineParameters, MobImage<unsigned int>& sampleCounts)
    : mReference(reference), mNeighbour(neighbour), mNeighbourWidth(neighbourWidth),
      mNeighbourHeight(neighbourHeight), mGeometry(reference, neighbour), mRegion(region), mParameters(parameters),
      mRange(rangeImage), mVariance(varianceImage), mImage(referenceImage), mLineParameters(lineParameters),
      mSampleCounts(sampleCounts)
{
    mGeometry.setImageBounds(static_cast<int>(mNeighbourWidth) - 1, static_cast<int>(mNeighbourHeight) - 1,
                             mParameters.windowSize, mParameters.neighbourScale);
}

DornethMrfDataCalculatorWorker::~DornethMrfDataCalculatorWorker() = default;

void DornethMrfDataCalculatorWorker::run()
{
    // Must come first: sampleRow returns 0 for a row the outputs do not have.
    prepare();
    mTotal = 0;
    const unsigned int h = static_cast<unsigned int>(std::max(mRegion.height, 0));
    for (unsigned int i = 0; i < h; ++i)
        mTotal += sampleRow(i, mTotal);
}

void DornethMrfDataCalculatorWorker::prepare()
{
    // A mismatch is only logged. sampleRow tests the coordinates against both images' sizes.
    if (mImage.width() != mRange.width() || mImage.height() != mRange.height()) {
        VeskCore::Logger& log = VeskCore::Logger::instance();
        log.beginLine();
        log << "Error: Invalid image.";
        log.endLine(true);
    }
    const unsigned int w = static_cast<unsigned int>(std::max(mRegion.width, 0));
    const unsigned int h = static_cast<unsigned int>(std::max(mRegion.height, 0));
    const unsigned int channels = mParameters.steerable != 0 ? 12u : 10u;
    // Images that already have the right shape keep their old contents here; sampleRow does the
    // clearing.
    if (mLineParameters.width() != w || mLineParameters.height() != h || mLineParameters.channels() != channels ||
        mLineParameters.depth() != 1)
        mLineParameters = MobImage<float>(w, h, 1, channels, -1.0f);
    if (mSampleCounts.width() != w || mSampleCounts.height() != h || mSampleCounts.channels() != 2 ||
        mSampleCounts.depth() != 1)
        mSampleCounts = MobImage<unsigned int>(w, h, 1, 2, 0u);
    mTotal = 0;
}

std::int64_t DornethMrfDataCalculatorWorker::sampleRow(unsigned int i, std::int64_t first) const
{
    const unsigned int w = mLineParameters.width();
    if (w == 0 || i >= mLineParameters.height() || i >= mSampleCounts.height() || !mLineParameters.data() ||
        !mSampleCounts.data())
        return 0;
    const bool steerable = mParameters.steerable != 0;
    // Cleared before the tests below, so that an early return or a skipped pixel leaves a count of
    // 0 and no values from an earlier region. This relies on a row's pixels and their channels
    // being contiguous.
    std::memset(&mLineParameters(0, i, 0, 0), 0, sizeof(float) * w * mLineParameters.channels());
    std::memset(&mSampleCounts(0, i, 0, 0), 0, sizeof(unsigned int) * w * mSampleCounts.channels());

    const int half = mParameters.windowSize / 2;
    const int rw = static_cast<int>(mRange.width()), rh = static_cast<int>(mRange.height());
    const int iw = static_cast<int>(mImage.width()), ih = static_cast<int>(mImage.height());
    const unsigned int h = mLineParameters.height();
    const bool varianceTest = mParameters.varianceThreshold > 0.0f && mVariance.data() &&
                              mVariance.width() >= w && mVariance.height() >= h;
    const double ns = mParameters.neighbourScale;
    const double step = mParameters.lineStep;
    const float* range = mRange.data();
    const float* image = mImage.data();
    if (!range || !image)
        return 0;
    const int Y = mRegion.y + static_cast<int>(i);
    if (!(half < Y && Y < rh - half - 1) || Y >= ih)
        return 0;
    std::int64_t total = first;
    PixelSampling sampling;
    for (unsigned int j = 0; j < w; ++j) {
        // The variance image is addressed by region coordinates, the range and reference images by
        // view coordinates.
        if (varianceTest && mVariance(j, i) < mParameters.varianceThreshold)
            continue;
        const int X = mRegion.x + static_cast<int>(j);
        // With a window of 7, half is 3, and a range image 100 pixels wide admits X from 4 to 95.
        if (!(half < X && X < rw - half - 1))
            continue;
        if (X >= iw)
            continue;
        if (image[(static_cast<std::size_t>(Y) * iw + X) * mImage.channels()] < 0.0f)
            continue;
        const float* interval = range + (static_cast<std::size_t>(Y) * rw + X) * mRange.channels();
        // A NaN bound passes this test, but computePixelSampling rejects it.
        if (interval[0] >= interval[1])
            continue;
        const float x = static_cast<float>(X) * mParameters.rangeScale;
        const float y = static_cast<float>(Y) * mParameters.rangeScale;
        if (!mGeometry.computePixelSampling(x, y, interval[0], interval[1], steerable, sampling))
            continue;
        float* lp = &mLineParameters(j, i, 0, 0);
        // Dividing by the neighbour scale gives level pixels: at scale 2, position 30 is stored as
        // 15. The depth map below stays unscaled, so a level position must be multiplied by the
        // scale before the map is applied to it.
        lp[kLineStartX] = static_cast<float>(sampling.start(0) / ns);
        lp[kLineStartY] = static_cast<float>(sampling.start(1) / ns);
        lp[kLineDirX] = static_cast<float>(sampling.direction(0));
        lp[kLineDirY] = static_cast<float>(sampling.direction(1));
        lp[kSegmentStart] = static_cast<float>(sampling.segmentStart / ns);
        lp[kSegmentEnd] = static_cast<float>(sampling.segmentEnd / ns);
        lp[kDepthMap00] = static_cast<float>(sampling.G(0, 0));
        lp[kDepthMap01] = static_cast<float>(sampling.G(0, 1));
        lp[kDepthMap10] = static_cast<float>(sampling.G(1, 0));
        lp[kDepthMap11] = static_cast<float>(sampling.G(1, 1));
        if (steerable) {
            lp[kScaleRatio] = sampling.scaleRatio;
            lp[kWindowAngle] = sampling.angle;
        }
        const double length = (sampling.segmentEnd - sampling.segmentStart) / ns;
        // The start of the stretch counts too: length 3.2 at step 0.5 gives floor(6.4) + 1 = 7
        // samples, and length 0 still gives one.
        const std::int64_t count = static_cast<std::int64_t>(std::floor(length / step)) + 1;
        unsigned int* sc = &mSampleCounts(j, i, 0, 0);
        // The total has 64 bits but the stored offset 32, so it saturates instead of wrapping
        // round.
        sc[0] = static_cast<unsigned int>(std::min<std::int64_t>(total, 0xffffffffLL));
        sc[1] = static_cast<unsigned int>(count);
        total += count;
    }
    return total - first;
}

} // namespace VeskDorneth
