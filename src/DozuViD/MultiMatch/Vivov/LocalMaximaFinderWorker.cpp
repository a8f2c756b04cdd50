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

bool LocalMaximaFinderWorker::isExtremum27(const float* below, const float* middle, const float* above,
                                           float threshold)
{
    const float v = middle[4];
    if (v >= 0.8f * threshold) {
        for (int i = 0; i < 9; ++i)
            if ((i != 4 && !(v > middle[i])) || !(v > below[i]) || !(v > above[i]))
                return false;
        return true;
    }
    if (v <= -0.8f * threshold) {
        for (int i = 0; i < 9; ++i)
            if ((i != 4 && !(v < middle[i])) || !(v < below[i]) || !(v < above[i]))
                return false;
        return true;
    }
    return false;
}

bool LocalMaximaFinderWorker::maskAllows(const unsigned char* mask, unsigned int maskWidth, unsigned int maskHeight,
                                         std::size_t pitch, float sx, float sy, unsigned int x, unsigned int y)
{
    if (!mask)
        return true;
    // Masks smaller than the image are read at their last row or column.
    unsigned int mx = static_cast<unsigned int>(static_cast<float>(x) * sx + 0.5f);
    unsigned int my = static_cast<unsigned int>(static_cast<float>(y) * sy + 0.5f);
    mx = mx < maskWidth ? mx : maskWidth - 1;
    my = my < maskHeight ? my : maskHeight - 1;
    return mask[static_cast<std::size_t>(my) * pitch + mx] != 0;
}

bool LocalMaximaFinderWorker::isExtremum(const MobImage<float>& ring, const MobImage<unsigned char>& mask, float sx,
                                         float sy, float threshold, int middle, unsigned int x, unsigned int y)
{
    if (!maskAllows(mask.mData, mask.mWidth, mask.mHeight, mask.mWidth, sx, sy, x, y))
        return false;
    const unsigned int w = ring.mWidth, h = ring.mHeight;
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    const float* planes[3] = {ring.mData + plane * static_cast<std::size_t>((middle + 2) % 3),
                              ring.mData + plane * static_cast<std::size_t>(middle),
                              ring.mData + plane * static_cast<std::size_t>((middle + 1) % 3)};
    float windows[3][9];
    for (int p = 0; p < 3; ++p)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                windows[p][(dy + 1) * 3 + dx + 1] =
                    planes[p][static_cast<std::size_t>(static_cast<int>(y) + dy) * w + static_cast<std::size_t>(static_cast<int>(x) + dx)];
    return isExtremum27(windows[0], windows[1], windows[2], threshold);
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
