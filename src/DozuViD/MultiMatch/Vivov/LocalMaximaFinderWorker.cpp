#include "DozuViD/MultiMatch/Vivov/LocalMaximaFinderWorker.h"

namespace DozuViD {

LocalMaximaFinderWorker::LocalMaximaFinderWorker(const MobImage<float>& ring, const MobImage<unsigned char>& mask,
                                                 float sx, float sy, float threshold, int middle,
                                                 const MobImage<unsigned char>& marks, unsigned int firstRow,
                                                 unsigned int lastRow)
    : mRing(ring), mMask(mask), mSx(sx), mSy(sy), mThreshold(threshold), mMiddle(middle), mMarks(marks),
      mFirstRow(firstRow), mLastRow(lastRow)
{
    setAutoDelete(true);
}

bool LocalMaximaFinderWorker::isExtremum(const MobImage<float>& ring, const MobImage<unsigned char>& mask, float sx,
                                         float sy, float threshold, int middle, unsigned int x, unsigned int y)
{
    const unsigned int w = ring.mWidth, h = ring.mHeight;
    if (mask.mData) {
        // Masks smaller than the image are read at their last row or column.
        unsigned int mx = static_cast<unsigned int>(static_cast<float>(x) * sx + 0.5f);
        unsigned int my = static_cast<unsigned int>(static_cast<float>(y) * sy + 0.5f);
        mx = mx < mask.mWidth ? mx : mask.mWidth - 1;
        my = my < mask.mHeight ? my : mask.mHeight - 1;
        if (mask.mData[static_cast<std::size_t>(my) * mask.mWidth + mx] == 0)
            return false;
    }
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    const float* mid = ring.mData + plane * static_cast<std::size_t>(middle);
    const float* below = ring.mData + plane * static_cast<std::size_t>((middle + 2) % 3);
    const float* above = ring.mData + plane * static_cast<std::size_t>((middle + 1) % 3);
    const std::size_t at = static_cast<std::size_t>(y) * w + x;
    const float v = mid[at];
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w);
    const std::ptrdiff_t offsets[9] = {-row - 1, -row, -row + 1, -1, 0, 1, row - 1, row, row + 1};
    if (v >= 0.8f * threshold) {
        for (std::ptrdiff_t o : offsets) {
            if (o != 0 && !(v > mid[at + o]))
                return false;
            if (!(v > below[at + o]) || !(v > above[at + o]))
                return false;
        }
        return true;
    }
    if (v <= -0.8f * threshold) {
        for (std::ptrdiff_t o : offsets) {
            if (o != 0 && !(v < mid[at + o]))
                return false;
            if (!(v < below[at + o]) || !(v < above[at + o]))
                return false;
        }
        return true;
    }
    return false;
}

void LocalMaximaFinderWorker::run()
{
    const unsigned int w = mRing.mWidth;
    for (unsigned int y = mFirstRow; y < mLastRow; ++y)
        for (unsigned int x = 1; x + 1 < w; ++x)
            if (isExtremum(mRing, mMask, mSx, mSy, mThreshold, mMiddle, x, y))
                mMarks.mData[static_cast<std::size_t>(y) * w + x] = 1;
}

} // namespace DozuViD
