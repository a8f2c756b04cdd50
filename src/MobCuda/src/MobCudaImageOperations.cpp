/*
 * Applies per-pixel operations to device images: convolution, table warps, transposing, scaling,
 * cropping and multiplying, plus timing by device events. Each image operation derives a block and
 * grid from the image size and launches its kernel slice by slice, waiting after each one. Within
 * a kernel, threadPixel gives a thread its pixel and turns away threads beyond the edge. Image
 * arguments are handles on device buffers, so the operations that work in place change the
 * caller's image. Scaling and multiplying leave undefined values alone, while an interpolated warp
 * spreads them to the pixels they touch.
 */
#include "MobCuda/MobCudaImageOperations.h"

#include "MobCuda/MobImageWarperLUT.h"

#include <type_traits>

namespace Device = Platform::Device;
using MobCuda::Dim3;

// The convolution module's texture of float texels.
Device::TextureReference imageTex(Device::ChannelKind::Float);

namespace {

// The grid is made of whole blocks, so threads can fall past the right and bottom edges. In blocks
// 32 wide, thread 5 of block 3 is column 101, which a width of 100 rejects.
inline bool threadPixel(const Device::BlockContext& b, const Device::Dim3& t, unsigned int w, unsigned int h,
                        unsigned int& x, unsigned int& y)
{
    x = b.blockIdx.x * b.blockDim.x + t.x;
    y = b.blockIdx.y * b.blockDim.y + t.y;
    return x < w && y < h;
}

template <class T>
inline float toFloat(T v)
{
    return static_cast<float>(v);
}

// Filters one block in two passes, the second relying on the first having filled the shared memory
// for all threads. With checkUndefined off, the undefined tests drop out and each pixel in range
// is written.
template <class T, class K, bool checkUndefined>
void convolveKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<K>& kernel,
                    const MobDeviceImage<K>& destination, bool useTexture)
{
    const unsigned int kw = kernel.mWidth, kh = kernel.mHeight;
    const unsigned int n = kw * kh;
    // Must have room for kw * kh values; convolve requests exactly that as shared bytes.
    K* coefficients = static_cast<K*>(b.shared);
    const unsigned int threads = b.blockDim.x * b.blockDim.y * b.blockDim.z;
    // Every block first copies the coefficients into its shared memory.
    b.threads([&](const Device::Dim3& t) {
        const unsigned int id = (t.z * b.blockDim.y + t.y) * b.blockDim.x + t.x;
        // The threads divide the copying among them: with 256 threads and 625 coefficients, thread
        // 5 copies 5, 261 and 517.
        for (unsigned int i = id; i < n; i += threads)
            coefficients[i] = kernel.mData[i];
    });
    const int w = static_cast<int>(source.mWidth), h = static_cast<int>(source.mHeight);
    const unsigned int nc = source.mChannels;
    const T u = source.mUndefinedValue;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, destination.mWidth, destination.mHeight, x, y))
            return;
        for (unsigned int c = 0; c < nc; ++c) {
            const T own = source.pixel(x, y)[c];
            // Nothing is written here: convolve has already filled the destination with the
            // undefined value.
            if (checkUndefined && own == u)
                continue;
            K sum = 0;
            for (unsigned int j = 0; j < kh; ++j) {
                // The kernel is centred on the pixel: 5 rows cover y - 2 to y + 2, and 4 rows
                // cover y - 2 to y + 1. Positions outside are clamped, which repeats the edge row.
                int yy = static_cast<int>(y) + static_cast<int>(j) - static_cast<int>(kh / 2);
                yy = yy < 0 ? 0 : (yy > h - 1 ? h - 1 : yy);
                for (unsigned int i = 0; i < kw; ++i) {
                    int xx = static_cast<int>(x) + static_cast<int>(i) - static_cast<int>(kw / 2);
                    xx = xx < 0 ? 0 : (xx > w - 1 ? w - 1 : xx);
                    T v;
                    if constexpr (std::is_same<T, float>::value) {
                        // The texture has one texel per channel value, so channel 2 of pixel 10 in
                        // a 3-channel image is texel 32.
                        if (useTexture)
                            v = Device::tex2D<float>(imageTex, static_cast<float>(xx * static_cast<int>(nc) + c),
                                                     static_cast<float>(yy));
                        else
                            v = source.pixel(xx, yy)[c];
                    } else {
                        v = source.pixel(xx, yy)[c];
                    }
                    // A skipped neighbour takes its weight with it, as the sum is not rescaled: on
                    // a constant 8, losing a weight of 0.25 from a kernel that adds up to 1 gives
                    // 6.
                    if (checkUndefined && v == u)
                        continue;
                    // The coefficients are applied as stored, not mirrored, which matters for a
                    // kernel that is not symmetric.
                    sum += toFloat(v) * coefficients[j * kw + i];
                }
            }
            destination.pixel(x, y)[c] = sum;
        }
    });
}

// Reads each result pixel's source position from the table's first two slices and samples the
// source there. Source and result must have the same channel count, since nc is the source's and
// indexes both.
template <class T>
void warpKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<T>& result,
                const MobDeviceImage<float>& table, bool interpolate)
{
    const unsigned int w = source.mWidth, h = source.mHeight, nc = source.mChannels;
    const T u = source.mUndefinedValue;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, result.mWidth, result.mHeight, x, y))
            return;
        T* out = result.pixel(x, y);
        // A table smaller than the result (or without two slices) gives
        // undefined pixels.
        if (x >= table.mWidth || y >= table.mHeight || table.mSlices < 2 || w == 0 || h == 0) {
            for (unsigned int c = 0; c < nc; ++c)
                out[c] = u;
            return;
        }
        const float X = table.pixel(x, y, 0)[0];
        const float Y = table.pixel(x, y, 1)[0];
        unsigned int ix = 0, iy = 0;
        if (!interpolate) {
            if (!MobImageWarpDetail::nearest(X, Y, w, h, ix, iy)) {
                for (unsigned int c = 0; c < nc; ++c)
                    out[c] = u;
                return;
            }
            const T* p = source.pixel(ix, iy);
            for (unsigned int c = 0; c < nc; ++c)
                out[c] = p[c];
            return;
        }
        // usable has to be tested first: it ensures that ix + 1 and iy + 1 lie inside the source.
        // Channel 0 stands for the whole pixel, so one undefined corner there voids all channels.
        if (!MobImageWarpDetail::usable(X, Y, w, h, ix, iy) || source.pixel(ix, iy)[0] == u ||
            source.pixel(ix + 1, iy)[0] == u || source.pixel(ix, iy + 1)[0] == u ||
            source.pixel(ix + 1, iy + 1)[0] == u) {
            for (unsigned int c = 0; c < nc; ++c)
                out[c] = u;
            return;
        }
        const MobImageWarpDetail::Bilinear bl = MobImageWarpDetail::bilinear(X, Y, w, h);
        for (unsigned int c = 0; c < nc; ++c) {
            const T a = source.pixel(bl.x0, bl.y0)[c], bb = source.pixel(bl.x1, bl.y0)[c];
            const T cc = source.pixel(bl.x0, bl.y1)[c], d = source.pixel(bl.x1, bl.y1)[c];
            if constexpr (std::is_floating_point<T>::value) {
                out[c] = MobImageWarpDetail::blend(a, bb, cc, d, bl.fx, bl.fy);
            } else {
                // Differences in integers first.
                const long long ia = a, ib = bb, ic = cc, id = d;
                // With corners 10, 20, 30 and 40 and both fractions 0.5 this is 10 + 5 + 10 + 0 =
                // 25. In an unsigned T, a difference such as 10 - 20 would wrap.
                const float v = static_cast<float>(ia) + static_cast<float>(ib - ia) * bl.fx +
                                static_cast<float>(ic - ia) * bl.fy +
                                static_cast<float>(ia - ib - ic + id) * bl.fx * bl.fy;
                out[c] = static_cast<T>(v);
            }
        }
    });
}

// Threads run over the source and write to swapped coordinates, so pixel (5, 2) goes to (2, 5).
// The destination is tested on its own, and what falls outside it is dropped.
template <class T>
void TransposeCudaKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source,
                         const MobDeviceImage<T>& destination)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, source.mWidth, source.mHeight, x, y))
            return;
        if (y >= destination.mWidth || x >= destination.mHeight)
            return;
        const unsigned int nc = source.mChannels < destination.mChannels ? source.mChannels : destination.mChannels;
        const T* s = source.pixel(x, y);
        T* d = destination.pixel(y, x);
        for (unsigned int c = 0; c < nc; ++c)
            d[c] = s[c];
    });
}

// Shifts first and multiplies afterwards: 10 with offset 2 and factor 3 becomes 36. Undefined
// values stay as they are, channel by channel.
template <class T>
void ScaleKernel(const Device::BlockContext& b, const MobDeviceImage<T>& image, T offset, T factor)
{
    const T u = image.mUndefinedValue;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, image.mWidth, image.mHeight, x, y))
            return;
        T* p = image.pixel(x, y);
        for (unsigned int c = 0; c < image.mChannels; ++c) {
            if (p[c] == u)
                continue;
            // Integer types are computed as int and converted back to T without clamping, so an
            // unsigned char result of 300 is stored as 44.
            if constexpr (std::is_floating_point<T>::value)
                p[c] = (p[c] + offset) * factor;
            else
                p[c] = static_cast<T>((static_cast<int>(p[c]) + static_cast<int>(offset)) * static_cast<int>(factor));
        }
    });
}

// Does not test the source position; crop has already made sure that the margins leave the result
// inside the source.
template <class T>
void CropKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source, const MobDeviceImage<T>& result,
                unsigned int left, unsigned int top)
{
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, result.mWidth, result.mHeight, x, y))
            return;
        const T* s = source.pixel(x + left, y + top);
        T* d = result.pixel(x, y);
        for (unsigned int c = 0; c < result.mChannels; ++c)
            d[c] = s[c];
    });
}

// Writes the product over the image. A value stays unchanged where either side is undefined, or
// where factor has no such pixel or channel.
template <class T>
void MulCudaKernel(const Device::BlockContext& b, const MobDeviceImage<T>& image, const MobDeviceImage<T>& factor)
{
    const T ua = image.mUndefinedValue, ub = factor.mUndefinedValue;
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        if (!threadPixel(b, t, image.mWidth, image.mHeight, x, y))
            return;
        if (x >= factor.mWidth || y >= factor.mHeight)
            return;
        T* a = image.pixel(x, y);
        const T* f = factor.pixel(x, y);
        const unsigned int nc = image.mChannels < factor.mChannels ? image.mChannels : factor.mChannels;
        for (unsigned int c = 0; c < nc; ++c) {
            if (a[c] == ua || f[c] == ub)
                continue;
            if constexpr (std::is_floating_point<T>::value)
                a[c] = a[c] * f[c];
            else
                a[c] = static_cast<T>(static_cast<int>(a[c]) * static_cast<int>(f[c]));
        }
    });
}

Dim3 standardBlock() { return MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024); }

} // namespace

namespace MobCuda {

// Filters each slice into a float image of the source's shape. destination is reused when its
// shape fits and replaced otherwise, so other handles on a replaced image do not see the result.
// It must not share its buffer with source, because it is filled before the source is read.
template <class T>
void convolve(MobDeviceImage<T> source, MobDeviceImage<float> kernel, MobDeviceImage<float>& destination,
              bool checkUndefined)
{
    if (destination.mWidth != source.mWidth || destination.mHeight != source.mHeight ||
        destination.mSlices != source.mSlices || destination.mChannels != source.mChannels || !destination.mData)
        destination = MobDeviceImage<float>(source.mWidth, source.mHeight, source.mSlices, source.mChannels, -1.0f,
                                            true);
    destination.mUndefinedValue = static_cast<float>(source.mUndefinedValue);
    // Needed because the kernel passes over undefined pixels; a reused destination would otherwise
    // show old values there.
    setConstant(destination, destination.mUndefinedValue);
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(source.mWidth, source.mHeight, block);
    const std::size_t shared = static_cast<std::size_t>(kernel.mWidth) * kernel.mHeight * sizeof(float);
    for (unsigned int s = 0; s < source.mSlices; ++s) {
        const MobDeviceImage<T> src = source.slice(s);
        const MobDeviceImage<float> dst = destination.slice(s);
        const bool texture = std::is_same<T, float>::value;
        if (texture) {
            std::size_t offset = 0;
            // Point filtering returns single texels; blending would mix neighbouring channels.
            imageTex.filterMode = Device::FilterMode::Point;
            Device::bindTexture2D(&offset, &imageTex, src.mData, &imageTex.channelDesc,
                                  static_cast<std::size_t>(src.mWidth) * src.mChannels, src.mHeight, src.mPitch);
        }
        const bool useTexture = texture && imageTex.bound;
        if (checkUndefined)
            launchKernel("ConvoluteCudaKernel", grid, block, shared, [&](const Device::BlockContext& b) {
                convolveKernel<T, float, true>(b, src, kernel, dst, useTexture);
            });
        else
            launchKernel("ConvoluteNoUndetCudaKernel", grid, block, shared, [&](const Device::BlockContext& b) {
                convolveKernel<T, float, false>(b, src, kernel, dst, useTexture);
            });
        if (texture)
            Device::unbindTexture(&imageTex);
        synchronize();
    }
}

template <class T>
MobDeviceImage<float> convolve(MobDeviceImage<T> source, MobDeviceImage<float> kernel, bool checkUndefined)
{
    MobDeviceImage<float> destination;
    convolve(source, kernel, destination, checkUndefined);
    return destination;
}

template <class T>
MobDeviceImage<T> warpLUT(MobDeviceImage<T> source, MobDeviceImage<float> table, unsigned int width,
                          unsigned int height, bool interpolate)
{
    MobDeviceImage<T> result(width, height, source.mSlices, source.mChannels, source.mUndefinedValue, true);
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(width, height, block);
    for (unsigned int s = 0; s < result.mSlices; ++s) {
        MobDeviceImage<float> view;
        // A table of up to two slices serves every source slice. A deeper one gives slice s its
        // own pair, so slice 1 reads table slices 2 and 3. Without such a pair the view stays
        // empty and the kernel writes undefined pixels.
        if (table.mSlices <= 2)
            view = table;
        else if (2 * s + 1 < table.mSlices)
            view = table.slices(2 * s, 2);
        const MobDeviceImage<T> src = source.slice(s), dst = result.slice(s);
        launchAndSynchronize(interpolate ? "WarpLUTInterpolateKernel" : "WarpLUTKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { warpKernel<T>(b, src, dst, view, interpolate); });
    }
    return result;
}

// Fills a destination the caller has already allocated with width and height swapped. It must not
// be the source's own buffer, where pixels would be overwritten before they are read. Slices that
// one of the two lacks are passed over.
template <class T>
void transpose(MobDeviceImage<T> source, MobDeviceImage<T> destination)
{
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(source.mWidth, source.mHeight, block);
    for (unsigned int s = 0; s < source.mSlices && s < destination.mSlices; ++s) {
        const MobDeviceImage<T> src = source.slice(s), dst = destination.slice(s);
        launchAndSynchronize("TransposeCudaKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { TransposeCudaKernel<T>(b, src, dst); });
    }
}

// Works in place on the buffer behind the handle, so images sharing it change too.
template <class T>
void shiftAndScale(MobDeviceImage<T> image, T offset, T factor)
{
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(image.mWidth, image.mHeight, block);
    for (unsigned int s = 0; s < image.mSlices; ++s) {
        const MobDeviceImage<T> slice = image.slice(s);
        launchAndSynchronize("ScaleKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { ScaleKernel<T>(b, slice, offset, factor); });
    }
}

void scale(MobDeviceImage<float> image, float factor) { shiftAndScale(image, 0.0f, factor); }

template <class T>
MobDeviceImage<T> crop(MobDeviceImage<T> source, unsigned int left, unsigned int top, unsigned int right,
                       unsigned int bottom)
{
    // Margins that do not fit the source give an empty image.
    if (static_cast<std::uint64_t>(left) + right > source.mWidth ||
        static_cast<std::uint64_t>(top) + bottom > source.mHeight || !source.mData)
        return MobDeviceImage<T>();
    // The check above added the margins in 64 bits, so neither subtraction can wrap. Margins of
    // 100 and 40 leave 500 of 640 columns.
    const unsigned int w = source.mWidth - left - right, h = source.mHeight - top - bottom;
    MobDeviceImage<T> result(w, h, source.mSlices, source.mChannels, source.mUndefinedValue, false);
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(w, h, block);
    for (unsigned int s = 0; s < source.mSlices; ++s) {
        const MobDeviceImage<T> src = source.slice(s), dst = result.slice(s);
        launchAndSynchronize("CropKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { CropKernel<T>(b, src, dst, left, top); });
    }
    return result;
}

// Restates the rectangle as margins for crop: x = 100 and width = 200 in 640 columns leave a right
// margin of 340. The test comes first because the subtractions would wrap for a rectangle that
// reaches outside.
template <class T>
MobDeviceImage<T> cropRect(MobDeviceImage<T> source, unsigned int x, unsigned int y, unsigned int width,
                           unsigned int height)
{
    if (static_cast<std::uint64_t>(x) + width > source.mWidth || static_cast<std::uint64_t>(y) + height > source.mHeight)
        return MobDeviceImage<T>();
    return crop(source, x, y, source.mWidth - x - width, source.mHeight - y - height);
}

// Multiplies in place into image. Slices that factor lacks keep their values.
template <class T>
void multiply(MobDeviceImage<T> image, MobDeviceImage<T> factor)
{
    const Dim3 block = standardBlock();
    const Dim3 grid = gridSize(image.mWidth, image.mHeight, block);
    for (unsigned int s = 0; s < image.mSlices && s < factor.mSlices; ++s) {
        const MobDeviceImage<T> a = image.slice(s), f = factor.slice(s);
        launchAndSynchronize("MulCudaKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { MulCudaKernel<T>(b, a, f); });
    }
}

GpuTimer::~GpuTimer()
{
    if (mStart)
        Device::eventDestroy(mStart);
    if (mStop)
        Device::eventDestroy(mStop);
}

Device::Error GpuTimer::start()
{
    // The event is kept and recorded again, so a second start moves the starting point.
    if (!mStart)
        Device::eventCreate(&mStart);
    return Device::eventRecord(mStart, 0);
}

// Waits until the device has reached the stop event, so the result covers the work issued since
// start. It can be asked repeatedly, each time from the same start; without a start, or when the
// events cannot be compared, it is 0.
double GpuTimer::elapsedSeconds()
{
    if (!mStart)
        return 0.0;
    if (!mStop)
        Device::eventCreate(&mStop);
    Device::eventRecord(mStop, 0);
    Device::eventSynchronize(mStop);
    float ms = 0.0f;
    if (Device::eventElapsedTime(&ms, mStart, mStop) != Device::Success)
        return 0.0;
    return static_cast<double>(ms) / 1000.0;
}

namespace {
GpuTimer& globalTimer()
{
    static GpuTimer* t = new GpuTimer(); // never destroyed
    return *t;
}
} // namespace

// One timer serves the whole program: a start anywhere resets it for every reader.
void startGlobalTimer() { globalTimer().start(); }
double globalElapsedSeconds() { return globalTimer().elapsedSeconds(); }

// The templates are defined in this source, so other sources can link against just the types
// listed below.
#define MOB_INSTANTIATE(T)                                                                                          \
    template void convolve<T>(MobDeviceImage<T>, MobDeviceImage<float>, MobDeviceImage<float>&, bool);             \
    template MobDeviceImage<float> convolve<T>(MobDeviceImage<T>, MobDeviceImage<float>, bool);                    \
    template MobDeviceImage<T> warpLUT<T>(MobDeviceImage<T>, MobDeviceImage<float>, unsigned int, unsigned int,    \
                                          bool);                                                                   \
    template void transpose<T>(MobDeviceImage<T>, MobDeviceImage<T>);                                              \
    template void shiftAndScale<T>(MobDeviceImage<T>, T, T);                                                       \
    template MobDeviceImage<T> crop<T>(MobDeviceImage<T>, unsigned int, unsigned int, unsigned int, unsigned int); \
    template MobDeviceImage<T> cropRect<T>(MobDeviceImage<T>, unsigned int, unsigned int, unsigned int,            \
                                           unsigned int);                                                          \
    template void multiply<T>(MobDeviceImage<T>, MobDeviceImage<T>);

MOB_INSTANTIATE(unsigned char)
MOB_INSTANTIATE(int)
MOB_INSTANTIATE(unsigned int)
MOB_INSTANTIATE(float)
#undef MOB_INSTANTIATE

} // namespace MobCuda

template <>
MobDeviceImage<float> MobDeviceImage<float>::transposed() const
{
    MobDeviceImage<float> out(mHeight, mWidth, mSlices, mChannels, mUndefinedValue, false);
    MobCuda::transpose(*this, out);
    return out;
}

template <>
void MobDeviceImage<float>::multiply(MobDeviceImage<float> b)
{
    MobCuda::multiply(*this, b);
}

// The map needs one position per result pixel. Where it is smaller than the size asked for,
// warpKernel writes undefined pixels.
MobDeviceImage<float> MobImageWarperLUT::warp(MobDeviceImage<float> source, MobDeviceImage<float> map,
                                              unsigned int width, unsigned int height, bool interpolate)
{
    VESK_ASSERT(map.mWidth == width && map.mHeight == height, "invalid dimensions");
    return MobCuda::warpLUT(source, map, width, height, interpolate);
}
