/*
 * Finds the pixels whose response is strictly above, or strictly below, all 26 neighbours in
 * position and scale, and sets their byte in the mark image to 1. Responses come as a ring of
 * three planes, with the level below at (middle + 2) % 3 and the level above at (middle + 1) % 3.
 * run scans a block of rows in place, while isExtremum copies the windows of one pixel for
 * isExtremum27. Both use the same limits and comparisons and must change together. Marking needs
 * no lock as long as the row blocks do not overlap.
 */
#include "DozuViD/MultiMatch/Vivov/LocalMaximaFinderWorker.h"

namespace DozuViD {

// The marks arrive by const reference and are held as a copy, yet run writes through that copy.
// findLocalMaxima therefore relies on the copy sharing its pixels with the image passed in.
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
    // Four fifths of the threshold is enough here because refineExtremum tests the interpolated
    // response, which can be larger, against the full value. With a threshold of 0.01, a response
    // of 0.009 passes the limit of 0.008. Equal neighbours fail, so a plateau yields no extremum.
    // Entry 4 of the middle window is v itself and must be left out, or nothing would pass.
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
    // For a level 100 wide and a mask 50 wide, sx is 0.5, so x = 99 gives 49.5 + 0.5 = 50, one
    // past the end, and is pulled back to 49. The mask sizes must not be 0, since the subtraction
    // is unsigned.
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
    // For middle = 0 the level below is plane 2 and the level above is plane 1.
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

namespace {

// isExtremum27 on the planes in place: the same comparisons, in an order that
// rejects most pixels at their row neighbours.
template <typename Beyond>
inline bool beyondAll(float v, const float* const rows[3][3], unsigned int x, Beyond beyond)
{
    const float* m = rows[1][1];
    if (!beyond(v, m[x - 1]) || !beyond(v, m[x + 1]))
        return false;
    // The step of 2 skips the pixel's own row, already tested above; the plane loop below skips
    // the middle plane in the same way.
    for (int r = 0; r < 3; r += 2)
        if (!beyond(v, rows[1][r][x - 1]) || !beyond(v, rows[1][r][x]) || !beyond(v, rows[1][r][x + 1]))
            return false;
    for (int p = 0; p < 3; p += 2)
        for (int r = 0; r < 3; ++r)
            if (!beyond(v, rows[p][r][x - 1]) || !beyond(v, rows[p][r][x]) || !beyond(v, rows[p][r][x + 1]))
                return false;
    return true;
}

} // namespace

void LocalMaximaFinderWorker::run()
{
    const unsigned int w = mRing.mWidth;
    const std::size_t plane = static_cast<std::size_t>(w) * mRing.mHeight;
    const float* planes[3] = {mRing.mData + plane * static_cast<std::size_t>((mMiddle + 2) % 3),
                              mRing.mData + plane * static_cast<std::size_t>(mMiddle),
                              mRing.mData + plane * static_cast<std::size_t>((mMiddle + 1) % 3)};
    const float high = 0.8f * mThreshold, low = -0.8f * mThreshold;
    const auto above = [](float v, float n) { return v > n; };
    const auto below = [](float v, float n) { return v < n; };
    for (unsigned int y = mFirstRow; y < mLastRow; ++y) {
        // Indexed by plane (below, middle, above) and then by row (y - 1, y, y + 1). The block
        // must stay within rows 1 to height - 2, or these pointers leave the plane.
        const float* rows[3][3];
        for (int p = 0; p < 3; ++p)
            for (int r = 0; r < 3; ++r)
                rows[p][r] = planes[p] + static_cast<std::size_t>(y + r - 1) * w;
        const float* centre = rows[1][1];
        for (unsigned int x = 1; x + 1 < w; ++x) {
            const float v = centre[x];
            const bool extremum =
                v >= high ? beyondAll(v, rows, x, above) : v <= low && beyondAll(v, rows, x, below);
            // The mask is consulted last, for the few pixels that pass the comparisons. Only ones
            // are written, so the marks must have been cleared beforehand.
            if (extremum && maskAllows(mMask.mData, mMask.mWidth, mMask.mHeight, mMask.mWidth, mSx, mSy, x, y))
                mMarks.mData[static_cast<std::size_t>(y) * w + x] = 1;
        }
    }
}

} // namespace DozuViD
