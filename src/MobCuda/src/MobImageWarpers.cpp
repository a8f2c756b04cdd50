/*
 * Implements both ways of warping an image: directly by a homography, or through a map of
 * precomputed source positions. Both split each slice into one worker per destination row, and the
 * workers share samplePixel() for reading the source. Homographies are inverted first, because the
 * loops run over destination pixels and look up where each came from. Resizing is a map warp with
 * a scaling homography.
 */
#include "MobCuda/MobImageWarper.h"
#include "MobCuda/MobImageWarperLUT.h"

#include <Eigen/LU>

using namespace MobImageWarpDetail;

namespace {

// Writes one destination pixel from source position (sx, sy).
template <class T>
inline void samplePixel(const MobImage<T>& src, T* out, float sx, float sy, bool interpolate, bool checkUndefined)
{
    const unsigned int nc = src.mChannels;
    const unsigned int w = src.mWidth, h = src.mHeight;
    const T u = src.mUndefinedValue;
    unsigned int ix = 0, iy = 0;
    // Nearest mode copies one source pixel and does not look at checkUndefined; an undefined
    // sample is simply copied along.
    if (!interpolate) {
        if (!nearest(sx, sy, w, h, ix, iy)) {
            for (unsigned int c = 0; c < nc; ++c)
                out[c] = u;
            return;
        }
        // Channels of a pixel are adjacent in memory, so p[c] reaches all of them from the index
        // of channel 0.
        const T* p = src.mData + src.index(ix, iy, 0, 0);
        for (unsigned int c = 0; c < nc; ++c)
            out[c] = p[c];
        return;
    }
    // usable() must come first: the undefined test reads the 2x2 block from (ix, iy) to (ix + 1,
    // iy + 1), and the short circuit keeps those reads from happening for a rejected position. One
    // undefined corner blanks the whole pixel, and only channel 0 of each corner is tested.
    if (!usable(sx, sy, w, h, ix, iy) ||
        (checkUndefined && (src.mData[src.index(ix, iy, 0, 0)] == u || src.mData[src.index(ix + 1, iy, 0, 0)] == u ||
                            src.mData[src.index(ix, iy + 1, 0, 0)] == u ||
                            src.mData[src.index(ix + 1, iy + 1, 0, 0)] == u))) {
        for (unsigned int c = 0; c < nc; ++c)
            out[c] = u;
        return;
    }
    // The corners and weights depend only on the position, so they are computed once and reused
    // for each channel.
    const Bilinear b = bilinear(sx, sy, w, h);
    for (unsigned int c = 0; c < nc; ++c) {
        const float a = static_cast<float>(src.mData[src.index(b.x0, b.y0, 0, c)]);
        const float bb = static_cast<float>(src.mData[src.index(b.x1, b.y0, 0, c)]);
        const float cc = static_cast<float>(src.mData[src.index(b.x0, b.y1, 0, c)]);
        const float d = static_cast<float>(src.mData[src.index(b.x1, b.y1, 0, c)]);
        // Blending is done in float and converted to T only at the end, so unsigned char samples
        // keep their fractions until then.
        out[c] = store<T>(blend(a, bb, cc, d, b.fx, b.fy));
    }
}

// Inverts by LU decomposition with partial pivoting, which requires an invertible matrix. A matrix
// that is not 3x3 is replaced by the identity; both callers assert the size beforehand.
Eigen::Matrix3d invert(const Eigen::MatrixXd& h)
{
    Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
    if (h.rows() == 3 && h.cols() == 3)
        m = h;
    Eigen::MatrixXd dyn = m;
    return dyn.partialPivLu().inverse();
}

} // namespace

// Fills one destination row from map slices 0 (source x) and 1 (source y). A row that the map does
// not cover is left unwritten here; warp() fills such rows itself and queues no worker for them.
template <class T>
void MobImageWarperLUTWorker<T>::run()
{
    const unsigned int w = mDestination.mWidth;
    const unsigned int nc = mDestination.mChannels;
    // The map may be smaller than asked for: read only what it holds.
    if (mRow >= mMap.mHeight || mMap.mDepth < 2)
        return;
    // Limits reads to the columns that the map has. With a map 6 wide and a destination 8 wide,
    // columns 0 to 5 are sampled and 6 and 7 become undefined.
    const unsigned int mw = mMap.mWidth < w ? mMap.mWidth : w;
    const float* mx = mMap.mData + mMap.index(0, mRow, 0, 0);
    const float* my = mMap.mData + mMap.index(0, mRow, 1, 0);
    T* out = mDestination.mData + mDestination.index(0, mRow, 0, 0);
    for (unsigned int x = 0; x < mw; ++x)
        samplePixel(mSource, out + static_cast<std::size_t>(x) * nc, mx[static_cast<std::size_t>(x) * mMap.mChannels],
                    my[static_cast<std::size_t>(x) * mMap.mChannels], mInterpolate, true);
    for (unsigned int x = mw; x < w; ++x)
        for (unsigned int c = 0; c < nc; ++c)
            out[static_cast<std::size_t>(x) * nc + c] = mSource.mUndefinedValue;
}

// Computes the source position of each pixel in one destination row on the fly, without a map. For
// the inverse of a doubling, h00 = 0.5, destination x = 6 reads source x = 3.
template <class T>
void MobImageWarperWorker<T>::run()
{
    const float h00 = static_cast<float>(mInverse(0, 0)), h01 = static_cast<float>(mInverse(0, 1)),
                h02 = static_cast<float>(mInverse(0, 2)), h10 = static_cast<float>(mInverse(1, 0)),
                h11 = static_cast<float>(mInverse(1, 1)), h12 = static_cast<float>(mInverse(1, 2)),
                h20 = static_cast<float>(mInverse(2, 0)), h21 = static_cast<float>(mInverse(2, 1)),
                h22 = static_cast<float>(mInverse(2, 2));
    const unsigned int nc = mDestination.mChannels;
    const float y = static_cast<float>(mRow);
    T* out = mDestination.mData + mDestination.index(0, mRow, 0, 0);
    for (unsigned int xi = 0; xi < mDestination.mWidth; ++xi) {
        const float x = static_cast<float>(xi);
        const float w = h20 * x + h21 * y + h22;
        // Both coordinates are divided by the same w; for an affine matrix, with h20 = h21 = 0 and
        // h22 = 1, this changes nothing.
        const float sx = (h00 * x + h01 * y + h02) / w;
        const float sy = (h10 * x + h11 * y + h12) / w;
        samplePixel(mSource, out + static_cast<std::size_t>(xi) * nc, sx, sy, mInterpolate, mCheckUndefined);
    }
}

// The worker bodies are defined in this source file, so the pixel types used elsewhere must be
// instantiated here.
template class MobImageWarperLUTWorker<float>;
template class MobImageWarperLUTWorker<unsigned char>;
template class MobImageWarperWorker<float>;
template class MobImageWarperWorker<unsigned char>;

// Warps each source slice with its pair of map slices. Rows that cannot be mapped are filled
// directly, the others go to workers, and the result keeps the source's depth, channels and
// undefined value.
template <class T>
MobImage<T> MobImageWarperLUT::warp(MobImage<T> source, MobImage<float> map, unsigned int width, unsigned int height,
                                    bool interpolate)
{
    VeskCore::Assert(map.mWidth == width && map.mHeight == height, __FILE__, __LINE__, "invalid dimensions");
    MobImage<T> destination(width, height, source.mDepth, source.mChannels, source.mUndefinedValue);
    if (!source.mData || !map.mData) {
        std::fill(destination.mData, destination.mData + destination.elementCount(), source.mUndefinedValue);
        return destination;
    }
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        // With a map depth of 6, source slice 2 takes map slices 4 and 5. Source slice 3 would
        // need slice 7, so its pair is empty and it becomes undefined throughout. A map of depth 2
        // or less is used unchanged for each slice.
        MobImage<float> pair = map.mDepth > 2 ? (2 * z + 1 < map.mDepth ? map.slices(2 * z, 2) : MobImage<float>())
                                              : map;
        MobImage<T> s = source.slice(z), d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int y = 0; y < height; ++y) {
            if (!pair.mData || pair.mDepth < 2 || y >= pair.mHeight) {
                T* out = d.mData + d.index(0, y, 0, 0);
                std::fill(out, out + static_cast<std::size_t>(width) * d.mChannels, source.mUndefinedValue);
                continue;
            }
            jobs.push_back(new MobImageWarperLUTWorker<T>(s, d, pair, y, interpolate));
        }
        // Jobs are collected and run per slice; the list starts empty again for the next one.
        MobImageJobs::run(jobs);
    }
    return destination;
}

template MobImage<float> MobImageWarperLUT::warp(MobImage<float>, MobImage<float>, unsigned int, unsigned int, bool);
template MobImage<unsigned char> MobImageWarperLUT::warp(MobImage<unsigned char>, MobImage<float>, unsigned int,
                                                         unsigned int, bool);

// Precomputes the positions that a direct homography warp would calculate per pixel. The result
// has one channel and two slices, source x in slice 0 and source y in slice 1, which is the layout
// the map worker reads.
MobImage<float> buildHomographyWarpMap(const Eigen::MatrixXd& homography, unsigned int width, unsigned int height)
{
    VeskCore::Assert(homography.rows() == 3 && homography.cols() == 3, __FILE__, __LINE__,
                     "invalid matrix dimensions");
    const Eigen::Matrix3d inv = invert(homography);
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

// Builds a source-to-destination scaling about pixel edges rather than centres. Read right to
// left, the product shifts by +0.5, scales, and shifts back by -0.5. When halving a width of 8,
// the inverse sends destination pixel 0 to source 0.5, midway between source pixels 0 and 1.
Eigen::MatrixXd resizeHomography(unsigned int width, unsigned int height, unsigned int newWidth,
                                 unsigned int newHeight)
{
    // The casts come before the division; dividing the integers would turn 5 / 4 into 1. The old
    // width and height must not be 0.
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
    if (newWidth == source.mWidth && newHeight == source.mHeight)
        return source;
    const Eigen::MatrixXd h = resizeHomography(source.mWidth, source.mHeight, newWidth, newHeight);
    // The map has exactly the new size, which satisfies the size assertion in warp().
    return warp(source, buildHomographyWarpMap(h, newWidth, newHeight), newWidth, newHeight, interpolate);
}

// Warps without building a map, and unlike the map version lets the caller switch off the
// undefined check. One inverse matrix serves each slice.
template <class T>
MobImage<T> MobImageWarper::warpWithHomography(MobImage<T> source, const Eigen::MatrixXd& homography,
                                               unsigned int width, unsigned int height, bool interpolate,
                                               bool checkUndefined)
{
    VeskCore::Assert(homography.rows() == 3 && homography.cols() == 3, __FILE__, __LINE__,
                     "invalid matrix dimensions");
    MobImage<T> destination(width, height, source.mDepth, source.mChannels, source.mUndefinedValue);
    // A source without data ends here, before the matrix is inverted; the new image is returned as
    // constructed.
    if (!source.mData)
        return destination;
    const Eigen::Matrix3d inverse = invert(homography);
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<T> s = source.slice(z), d = destination.slice(z);
        std::vector<VeskCore::WorkerThread*> jobs;
        for (unsigned int y = 0; y < height; ++y)
            jobs.push_back(new MobImageWarperWorker<T>(s, d, inverse, y, interpolate, checkUndefined));
        MobImageJobs::run(jobs);
    }
    return destination;
}

template MobImage<float> MobImageWarper::warpWithHomography(MobImage<float>, const Eigen::MatrixXd&, unsigned int,
                                                            unsigned int, bool, bool);
template MobImage<unsigned char> MobImageWarper::warpWithHomography(MobImage<unsigned char>, const Eigen::MatrixXd&,
                                                                    unsigned int, unsigned int, bool, bool);
