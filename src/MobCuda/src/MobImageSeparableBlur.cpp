#include "MobCuda/MobImageSeparableBlur.h"

#include <algorithm>

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define VESK_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_TARGET_CLONES
#endif

// One output row of the row pass; acc is a row of scratch in cache.
VESK_TARGET_CLONES void rowPass(const float* in, float* out, int w, const float* half, int r)
{
    if (w <= 2 * r) {
        for (int x = 0; x < w; ++x)
            out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
        return;
    }
    for (int x = 0; x < r; ++x)
        out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
    const float h0 = half[0];
    for (int x = r; x < w - r; ++x)
        out[x] = h0 * in[x];
    for (int j = 1; j <= r; ++j) {
        const float hj = half[j];
        const float* left = in - j;
        const float* right = in + j;
        for (int x = r; x < w - r; ++x)
            out[x] += hj * (left[x] + right[x]);
    }
    for (int x = w - r; x < w; ++x)
        out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
}

// One output row of the column pass.
VESK_TARGET_CLONES void columnPass(const float* plane, float* out, int w, int h, int y, const float* half, int r)
{
    const std::size_t stride = static_cast<std::size_t>(w);
    const float* centre = plane + static_cast<std::size_t>(y) * stride;
    const float h0 = half[0];
    for (int x = 0; x < w; ++x)
        out[x] = h0 * centre[x];
    for (int j = 1; j <= r; ++j) {
        const int a = y - j < 0 ? 0 : y - j;
        const int b = y + j > h - 1 ? h - 1 : y + j;
        const float* up = plane + static_cast<std::size_t>(a) * stride;
        const float* down = plane + static_cast<std::size_t>(b) * stride;
        const float hj = half[j];
        for (int x = 0; x < w; ++x)
            out[x] += hj * (up[x] + down[x]);
    }
}

} // namespace

bool MobImageSeparableBlur::foldKernel(const MobImage<float>& kernel, std::vector<float>& half)
{
    const unsigned int n = kernel.mWidth * kernel.mHeight;
    if (!kernel.mData || n % 2 == 0 || (kernel.mWidth != 1 && kernel.mHeight != 1))
        return false;
    const unsigned int c = n / 2;
    for (unsigned int j = 1; j <= c; ++j)
        if (kernel.mData[c - j] != kernel.mData[c + j])
            return false;
    half.assign(kernel.mData + c, kernel.mData + n);
    return true;
}

void MobImageSeparableBlur::blur(const MobImage<float>& source, MobImage<float>& scratch, MobImage<float>& destination,
                                 const std::vector<float>& half)
{
    const int w = static_cast<int>(source.mWidth), h = static_cast<int>(source.mHeight);
    if (w == 0 || h == 0 || half.empty() || !source.mData || source.mChannels != 1)
        return;
    const int r = static_cast<int>(half.size()) - 1;
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    float* temp = scratch.mData;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        const float* in = source.mData + plane * z;
        float* out = destination.mData + plane * z;
#pragma omp parallel
        {
#pragma omp for schedule(static)
            for (int y = 0; y < h; ++y)
                rowPass(in + static_cast<std::size_t>(y) * w, temp + static_cast<std::size_t>(y) * w, w, half.data(), r);
#pragma omp for schedule(static)
            for (int y = 0; y < h; ++y)
                columnPass(temp, out + static_cast<std::size_t>(y) * w, w, h, y, half.data(), r);
        }
    }
}
