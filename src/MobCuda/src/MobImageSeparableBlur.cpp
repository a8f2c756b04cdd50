#include "MobCuda/MobImageSeparableBlur.h"

#include <algorithm>

#include <omp.h>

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

// One output row of the column pass from the row-pass rows of offsets
// -r..r (rows[r] the centre).
VESK_TARGET_CLONES void columnPass(const float* const* rows, float* out, int w, const float* half, int r)
{
    const float* centre = rows[r];
    const float h0 = half[0];
    for (int x = 0; x < w; ++x)
        out[x] = h0 * centre[x];
    for (int j = 1; j <= r; ++j) {
        const float* up = rows[r - j];
        const float* down = rows[r + j];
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

void MobImageSeparableBlur::blur(const MobImage<float>& source, MobImage<float>&, MobImage<float>& destination,
                                 const std::vector<float>& half)
{
    const int w = static_cast<int>(source.mWidth), h = static_cast<int>(source.mHeight);
    if (w == 0 || h == 0 || half.empty() || !source.mData || source.mChannels != 1)
        return;
    const int r = static_cast<int>(half.size()) - 1;
    const int ring = 2 * r + 1;
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        const float* in = source.mData + plane * z;
        float* out = destination.mData + plane * z;
        // Each thread takes one block of output rows and keeps the row-pass
        // rows it needs in a ring of 2 r + 1 rows.
#pragma omp parallel
        {
            const int threads = omp_get_num_threads(), id = omp_get_thread_num();
            const int y0 = static_cast<int>(static_cast<long long>(h) * id / threads);
            const int y1 = static_cast<int>(static_cast<long long>(h) * (id + 1) / threads);
            std::vector<float> buffer(static_cast<std::size_t>(ring) * static_cast<std::size_t>(w));
            std::vector<int> held(static_cast<std::size_t>(ring), -1);
            std::vector<const float*> rows(static_cast<std::size_t>(ring));
            for (int y = y0; y < y1; ++y) {
                for (int j = -r; j <= r; ++j) {
                    const int a = y + j < 0 ? 0 : (y + j > h - 1 ? h - 1 : y + j);
                    const int slot = a % ring;
                    float* row = buffer.data() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(w);
                    if (held[static_cast<std::size_t>(slot)] != a) {
                        rowPass(in + static_cast<std::size_t>(a) * static_cast<std::size_t>(w), row, w, half.data(), r);
                        held[static_cast<std::size_t>(slot)] = a;
                    }
                    rows[static_cast<std::size_t>(j + r)] = row;
                }
                columnPass(rows.data(), out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w, half.data(), r);
            }
        }
    }
}
