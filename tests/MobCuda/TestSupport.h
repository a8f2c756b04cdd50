/*
 * Makes test images and compares them element by element. The two builders fill a new image
 * through its raw data pointer and return it, and the two comparisons walk the same flat order, so
 * neither depends on the pixel accessors under test.
 */
#pragma once
// Shared helpers of the image library tests: log capture, random images and
// the device backends.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "MobCuda/MobImage.h"
#include "VeskCore/Logger.h"
#include "support/LogCapture.h"
#include "VeskCore/Random.h"

using VeskTest::LogCapture;

// Values in [lo, hi) from a fixed seed.
inline MobImage<float> randomImage(unsigned int w, unsigned int h, unsigned int d = 1, unsigned int c = 1,
                                   unsigned int seed = 7, float lo = 0.0f, float hi = 255.0f, float undefined = -1.0f)
{
    MobImage<float> img(w, h, d, c, undefined);
    // The generator is local, so equal arguments give equal images whatever ran before.
    VeskCore::Random rng(seed);
    for (std::uint64_t i = 0; i < img.elementCount(); ++i)
        img.mData[i] = lo + (hi - lo) * static_cast<float>(rng.next()) / 32768.0f;
    return img;
}

inline MobImage<float> constantImage(unsigned int w, unsigned int h, float value, unsigned int d = 1,
                                     unsigned int c = 1, float undefined = -1.0f)
{
    MobImage<float> img(w, h, d, c, undefined);
    std::fill(img.mData, img.mData + img.elementCount(), value);
    return img;
}

template <class T>
bool sameElements(const MobImage<T>& a, const MobImage<T>& b)
{
    // Sizes come first, because the comparison below reads b over a's element count. The undefined
    // values are not compared.
    if (a.mWidth != b.mWidth || a.mHeight != b.mHeight || a.mDepth != b.mDepth || a.mChannels != b.mChannels)
        return false;
    // NaN differs from itself, so two NaNs at the same place are accepted explicitly.
    return std::equal(a.mData, a.mData + a.elementCount(), b.mData,
                      [](T x, T y) { return x == y || (x != x && y != y); });
}

template <class T>
double maxAbsDifference(const MobImage<T>& a, const MobImage<T>& b)
{
    // Both images must have the same element count, as b is read at a's indexes. Doubles keep the
    // subtraction from wrapping for unsigned pixels.
    double m = 0;
    for (std::uint64_t i = 0; i < a.elementCount(); ++i)
        m = std::max(m, std::abs(static_cast<double>(a.mData[i]) - static_cast<double>(b.mData[i])));
    return m;
}
