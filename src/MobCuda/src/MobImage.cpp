/*
 * Keeps a per-thread limit on host memory use, tests requested sizes against it, and multiplies
 * float images in place, sample by sample.
 */
#include "MobCuda/MobImage.h"

#include "Platform/SystemInfo.h"

thread_local float usableHostMemoryFraction = 0.0f;
// A second name for the same variable: writing either one changes the limit checkHostMemory reads
// on that thread.
thread_local float& hostMemoryFraction = usableHostMemoryFraction;

namespace MobImageDetail {

void checkHostMemory(std::uint64_t bytes)
{
    const float fraction = usableHostMemoryFraction;
    // Written as a negation so that NaN, like zero and negative values, turns the check off.
    if (!(fraction > 0.0f))
        return;
    const std::uint64_t available = Platform::availablePhysicalMemory();
    const std::uint64_t total = Platform::totalPhysicalMemory();
    // The part that must stay free: a fraction of 0.75 with 16 GB in total reserves 4 GB.
    const double reserveD = (1.0 - static_cast<double>(fraction)) * static_cast<double>(total);
    const std::uint64_t reserve = reserveD <= 0.0 ? 0 : static_cast<std::uint64_t>(reserveD);
    // The first comparison keeps the unsigned subtraction from wrapping to a huge value.
    if (available >= bytes && available - bytes >= reserve)
        return;
    throw std::runtime_error("bad alloc: not enough host memory");
}

} // namespace MobImageDetail

template <>
void MobImage<float>::multiply(MobImage<float> b)
{
    if (!mData || !b.mData)
        return;
    // Only the elements both images hold take part.
    const unsigned int w = mWidth < b.mWidth ? mWidth : b.mWidth;
    const unsigned int h = mHeight < b.mHeight ? mHeight : b.mHeight;
    const unsigned int d = mDepth < b.mDepth ? mDepth : b.mDepth;
    const unsigned int c = mChannels < b.mChannels ? mChannels : b.mChannels;
    const float ua = mUndefinedValue;
    const float ub = b.mUndefinedValue;
    for (unsigned int z = 0; z < d; ++z)
        for (unsigned int y = 0; y < h; ++y)
            for (unsigned int x = 0; x < w; ++x)
                for (unsigned int k = 0; k < c; ++k) {
                    float& a = mData[index(x, y, z, k)];
                    const float v = b.mData[b.index(x, y, z, k)];
                    // An undefined sample on either side leaves a unchanged.
                    if (a != ua && v != ub)
                        a *= v;
                }
}
