/*
 * Convolves each slice and channel of an image with a two-dimensional kernel, on the host by one
 * worker per row and slice, on the device by passing the call on. Workers read the shared input
 * and write to a separate output, so a row never sees already filtered neighbours.
 */
#include "photoconsistency/MobImageConvolverEx.h"

#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"

using namespace PhotoconsistencyInternal;

// The kernel is applied unflipped and without normalization: element (k, e) weights the pixel k -
// kw / 2 columns and e - kh / 2 rows away. A width of 3 covers offsets -1 to 1, a width of 4
// covers -2 to 1.
template <class T>
void MobImageConvolverWorkerEx<T>::run()
{
    const int w = static_cast<int>(mInput.mWidth), h = static_cast<int>(mInput.mHeight);
    const unsigned int kw = mKernel.mWidth, kh = mKernel.mHeight, nc = mInput.mChannels;
    // Compared as unsigned before the cast, since a very large mX1 would turn negative as an int.
    const int end = mX1 < static_cast<unsigned int>(w) ? static_cast<int>(mX1) : w;
    for (int x = static_cast<int>(mX0); x < end; ++x)
        for (unsigned int c = 0; c < nc; ++c) {
            T sum = T(0);
            for (unsigned int e = 0; e < kh; ++e) {
                int yy = static_cast<int>(mRow) + static_cast<int>(e) - static_cast<int>(kh / 2);
                // Positions beyond the border repeat the edge pixel: row -2 reads row 0.
                yy = yy < 0 ? 0 : (yy > h - 1 ? h - 1 : yy);
                for (unsigned int k = 0; k < kw; ++k) {
                    int xx = x + static_cast<int>(k) - static_cast<int>(kw / 2);
                    xx = xx < 0 ? 0 : (xx > w - 1 ? w - 1 : xx);
                    sum += mInput.mData[mInput.index(xx, yy, 0, c)] * mKernel.mData[mKernel.index(k, e, 0, 0)];
                }
            }
            mOutput.mData[mOutput.index(x, mRow, 0, c)] = sum;
        }
}

template class MobImageConvolverWorkerEx<float>;

MobImage<float> MobImageConvolverEx::convolve(MobImage<float> image, MobImage<float> kernel)
{
    return convolve(image, kernel, PixelRegion::whole(image.mWidth, image.mHeight));
}

MobImage<float> MobImageConvolverEx::convolve(MobImage<float> image, MobImage<float> kernel, const PixelRegion& region)
{
    if (!image.mData || image.elementCount() == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output =
        pooledHost<float>(image.mWidth, image.mHeight, image.mDepth, image.mChannels, image.mUndefinedValue);
    // Without kernel data the output is returned with no convolution run.
    if (!kernel.mData)
        return output;
    const PixelRegion r = region.within(image.mWidth, image.mHeight);
    for (unsigned int z = 0; z < image.mDepth; ++z) {
        // The workers address slice 0 only, so each gets single-slice views; output is filled only
        // because out refers to its memory.
        MobImage<float> in = image.slice(z), out = output.slice(z);
        MobImageJobs::perRow(r.height(), [&](unsigned int y) {
            return new MobImageConvolverWorkerEx<float>(in, out, kernel, r.y0 + y, r.x0, r.x1);
        });
    }
    return output;
}

MobDeviceImage<float> MobImageConvolverEx::convolve(MobDeviceImage<float> image, MobDeviceImage<float> kernel)
{
    return MobCuda::convolveEx(image, kernel);
}
