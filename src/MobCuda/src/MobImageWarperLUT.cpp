/*
 * Warps an image through a lookup map that stores a source position for each destination pixel: x
 * in one map slice, y in the next. warp() picks the map pair for each source slice and queues one
 * worker per row. resize() is built on top of this: it forms a scaling homography, turns it into a
 * map and warps with it.
 */
#include "MobCuda/MobImageWarperLUT.h"

#include "MobCuda/internal/WarpSampling.h"
#include "VeskCore/Assert.h"

#include <algorithm>
#include <vector>

using namespace MobCudaInternal;

// Fills one destination row by reading its source positions from the map; undefined source samples
// are always checked for.
template <class T>
void MobImageWarperLUTWorker<T>::run()
{
    const unsigned int w = mDestination.mWidth;
    const unsigned int nc = mDestination.mChannels;
    // The map may be smaller than asked for: read only what it holds.
    if (mRow >= mMap.mHeight || mMap.mDepth < 2)
        return;
    const unsigned int mw = mMap.mWidth < w ? mMap.mWidth : w;
    const float* mx = mMap.mData + mMap.index(0, mRow, 0, 0);
    const float* my = mMap.mData + mMap.index(0, mRow, 1, 0);
    T* out = mDestination.mData + mDestination.index(0, mRow, 0, 0);
    // Pixels of one map row lie mChannels floats apart, so the map index is scaled by that and
    // only channel 0 is used.
    for (unsigned int x = 0; x < mw; ++x)
        samplePixel(mSource, out + static_cast<std::size_t>(x) * nc, mx[static_cast<std::size_t>(x) * mMap.mChannels],
                    my[static_cast<std::size_t>(x) * mMap.mChannels], mInterpolate, true);
    // Columns beyond the map's width have no source position and become undefined.
    for (unsigned int x = mw; x < w; ++x)
        for (unsigned int c = 0; c < nc; ++c)
            out[static_cast<std::size_t>(x) * nc + c] = mSource.mUndefinedValue;
}

template class MobImageWarperLUTWorker<float>;
template class MobImageWarperLUTWorker<unsigned char>;

template <class T>
MobImage<T> MobImageWarperLUT::warp(MobImage<T> source, MobImage<float> map, unsigned int width, unsigned int height,
                                    bool interpolate)
{
    VESK_ASSERT(map.mWidth == width && map.mHeight == height, "invalid dimensions");
    MobImage<T> destination(width, height, source.mDepth, source.mChannels, source.mUndefinedValue);
    if (!source.mData || !map.mData) {
        // Without source or map there is nothing to sample, so the whole result is set to the
        // undefined value.
        std::fill(destination.mData, destination.mData + destination.elementCount(), source.mUndefinedValue);
        return destination;
    }
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        // A map deeper than 2 holds one pair per source slice: z = 1 uses slices 2 and 3. If the
        // pair would run past the end, as for z = 2 in a map of depth 5, it stays empty. A map of
        // depth 2 serves every source slice.
        MobImage<float> pair = map.mDepth > 2 ? (2 * z + 1 < map.mDepth ? map.slices(2 * z, 2) : MobImage<float>())
                                              : map;
        MobImage<T> s = source.slice(z), d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int y = 0; y < height; ++y) {
            if (!pair.mData || pair.mDepth < 2 || y >= pair.mHeight) {
                // Rows without a usable map pair are filled here, because the worker would return
                // without writing them.
                T* out = d.mData + d.index(0, y, 0, 0);
                std::fill(out, out + static_cast<std::size_t>(width) * d.mChannels, source.mUndefinedValue);
                continue;
            }
            jobs.push_back(new MobImageWarperLUTWorker<T>(s, d, pair, y, interpolate));
        }
        MobImageJobs::run(jobs);
    }
    return destination;
}

template MobImage<float> MobImageWarperLUT::warp(MobImage<float>, MobImage<float>, unsigned int, unsigned int, bool);
template MobImage<unsigned char> MobImageWarperLUT::warp(MobImage<unsigned char>, MobImage<float>, unsigned int,
                                                         unsigned int, bool);

// Evaluates the inverse homography at each destination pixel, so the map can be passed straight to
// warp().
MobImage<float> buildHomographyWarpMap(const Eigen::MatrixXd& homography, unsigned int width, unsigned int height)
{
    VESK_ASSERT(homography.rows() == 3 && homography.cols() == 3, "invalid matrix dimensions");
    const Eigen::Matrix3d inv = invertHomography(homography);
    const float h00 = static_cast<float>(inv(0, 0)), h01 = static_cast<float>(inv(0, 1)),
                h02 = static_cast<float>(inv(0, 2)), h10 = static_cast<float>(inv(1, 0)),
                h11 = static_cast<float>(inv(1, 1)), h12 = static_cast<float>(inv(1, 2)),
                h20 = static_cast<float>(inv(2, 0)), h21 = static_cast<float>(inv(2, 1)),
                h22 = static_cast<float>(inv(2, 2));
    MobImage<float> map(width, height, 2, 1, -1.0f);
    for (unsigned int yi = 0; yi < height; ++yi)
        for (unsigned int xi = 0; xi < width; ++xi) {
            const float x = static_cast<float>(xi), y = static_cast<float>(yi);
            const float w = h20 * x + h21 * y + h22;
            map.mData[map.index(xi, yi, 0, 0)] = (h00 * x + h01 * y + h02) / w;
            map.mData[map.index(xi, yi, 1, 0)] = (h10 * x + h11 * y + h12) / w;
        }
    return map;
}

// Maps source to destination pixel indices while keeping pixel centres aligned: x becomes (x +
// 0.5) * rx - 0.5. Going from width 4 to 8, source pixel 1 lands at 2.5, midway between
// destination pixels 2 and 3 that cover it.
Eigen::MatrixXd resizeHomography(unsigned int width, unsigned int height, unsigned int newWidth,
                                 unsigned int newHeight)
{
    const float rx = static_cast<float>(newWidth) / static_cast<float>(width);
    const float ry = static_cast<float>(newHeight) / static_cast<float>(height);
    Eigen::MatrixXd minus = Eigen::MatrixXd::Identity(3, 3), plus = Eigen::MatrixXd::Identity(3, 3),
                    scale = Eigen::MatrixXd::Identity(3, 3);
    minus(0, 2) = minus(1, 2) = -0.5;
    plus(0, 2) = plus(1, 2) = 0.5;
    scale(0, 0) = rx;
    scale(1, 1) = ry;
    return minus * scale * plus;
}

MobImage<float> MobImageWarperLUT::resize(MobImage<float> source, unsigned int newWidth, unsigned int newHeight,
                                          bool interpolate)
{
    // An unchanged size skips the warp, so the samples are not interpolated.
    if (newWidth == source.mWidth && newHeight == source.mHeight)
        return source;
    const Eigen::MatrixXd h = resizeHomography(source.mWidth, source.mHeight, newWidth, newHeight);
    return warp(source, buildHomographyWarpMap(h, newWidth, newHeight), newWidth, newHeight, interpolate);
}
