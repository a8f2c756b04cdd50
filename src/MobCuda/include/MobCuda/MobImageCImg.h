#pragma once
// Conversions between host images (channels interleaved) and CImg images
// (planar: depth = slices, spectrum = channels).
#include <CImg.h>

#include "MobCuda/MobImage.h"

namespace MobImageCImgDetail {
template <class T>
T undefinedOf()
{
    return static_cast<T>(-1);
}
template <>
inline unsigned char undefinedOf<unsigned char>()
{
    return 255;
}
} // namespace MobImageCImgDetail

// Undefined value -1 for float images, 255 for 8-bit ones.
template <class T>
MobImage<T> toMobImage(const cimg_library::CImg<T>& image)
{
    MobImage<T> out(image.width(), image.height(), image.depth(), image.spectrum(),
                    MobImageCImgDetail::undefinedOf<T>());
    for (int c = 0; c < image.spectrum(); ++c)
        for (int z = 0; z < image.depth(); ++z)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    out.mData[out.index(x, y, z, c)] = image(x, y, z, c);
    return out;
}

template <class T>
cimg_library::CImg<T> toCImg(const MobImage<T>& image)
{
    cimg_library::CImg<T> out(image.mWidth, image.mHeight, image.mDepth, image.mChannels);
    if (!image.mData)
        return out;
    for (unsigned int c = 0; c < image.mChannels; ++c)
        for (unsigned int z = 0; z < image.mDepth; ++z)
            for (unsigned int y = 0; y < image.mHeight; ++y)
                for (unsigned int x = 0; x < image.mWidth; ++x)
                    out(x, y, z, c) = image.mData[image.index(x, y, z, c)];
    return out;
}
