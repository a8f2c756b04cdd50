/*
 * Fills device images with one value and copies them, one slice at a time. Both public routines
 * derive a block and a grid from the image's width and height, then launch a kernel per slice in
 * which a thread handles at most one pixel with all its channels. The template bodies live here,
 * so other files can link only against the types instantiated below.
 */
#include "MobCuda/MobDeviceImage.h"

namespace Device = Platform::Device;

template <class T>
static void SetConstantCudaKernel(const Device::BlockContext& b, const MobDeviceImage<T>& image, T value)
{
    b.threads([&](const Device::Dim3& t) {
        // Position in the whole grid: with blocks 16 wide, thread 5 of block 3 gets x = 3 * 16 + 5
        // = 53.
        const unsigned int x = b.blockIdx.x * b.blockDim.x + t.x;
        const unsigned int y = b.blockIdx.y * b.blockDim.y + t.y;
        // The grid consists of whole blocks and can reach past the image; threads out there must
        // not write.
        if (x >= image.mWidth || y >= image.mHeight)
            return;
        T* p = image.pixel(x, y);
        for (unsigned int c = 0; c < image.mChannels; ++c)
            p[c] = value;
    });
}

// Bounds and channel count come from destination, so source must be at least as large in each.
template <class T>
static void CopyCudaKernel(const Device::BlockContext& b, const MobDeviceImage<T>& source,
                           const MobDeviceImage<T>& destination)
{
    b.threads([&](const Device::Dim3& t) {
        const unsigned int x = b.blockIdx.x * b.blockDim.x + t.x;
        const unsigned int y = b.blockIdx.y * b.blockDim.y + t.y;
        if (x >= destination.mWidth || y >= destination.mHeight)
            return;
        const T* s = source.pixel(x, y);
        T* d = destination.pixel(x, y);
        for (unsigned int c = 0; c < destination.mChannels; ++c)
            d[c] = s[c];
    });
}

namespace MobCuda {

template <class T>
void setConstant(MobDeviceImage<T> image, T value)
{
    const Dim3 block = blockSize(currentDevice(), 1024, 1024);
    const Dim3 grid = gridSize(image.mWidth, image.mHeight, block);
    for (unsigned int z = 0; z < image.mSlices; ++z) {
        const MobDeviceImage<T> slice = image.slice(z);
        // The lambda holds slice by reference, so the launch has to finish before this pass of the
        // loop ends.
        launchAndSynchronize("SetConstantCudaKernel", grid, block, 0,
                             [&](const Device::BlockContext& b) { SetConstantCudaKernel<T>(b, slice, value); });
    }
}

template void setConstant(MobDeviceImage<char>, char);
template void setConstant(MobDeviceImage<unsigned char>, unsigned char);
template void setConstant(MobDeviceImage<int>, int);
template void setConstant(MobDeviceImage<unsigned int>, unsigned int);
template void setConstant(MobDeviceImage<long long>, long long);
template void setConstant(MobDeviceImage<unsigned long long>, unsigned long long);
template void setConstant(MobDeviceImage<unsigned long>, unsigned long);
template void setConstant(MobDeviceImage<float>, float);
template void setConstant(MobDeviceImage<double>, double);

} // namespace MobCuda

template <class T>
MobDeviceImage<T> MobDeviceImage<T>::clone() const
{
    // Same sizes and channel count as this image, which CopyCudaKernel relies on when it reads the
    // source without a bounds check.
    MobDeviceImage<T> out(mWidth, mHeight, mSlices, mChannels, mUndefinedValue, false);
    const MobCuda::Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 1024, 1024);
    const MobCuda::Dim3 grid = MobCuda::gridSize(mWidth, mHeight, block);
    for (unsigned int z = 0; z < mSlices; ++z) {
        const MobDeviceImage<T> s = slice(z), d = out.slice(z);
        MobCuda::launchAndSynchronize("CopyCudaKernel", grid, block, 0,
                                      [&](const Device::BlockContext& b) { CopyCudaKernel<T>(b, s, d); });
    }
    return out;
}

template MobDeviceImage<float> MobDeviceImage<float>::clone() const;
template MobDeviceImage<unsigned char> MobDeviceImage<unsigned char>::clone() const;
