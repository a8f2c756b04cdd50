#include "MobCuda/MobImageSeparableBlur.h"

#include <algorithm>
#include <new>

#include <omp.h>

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VESK_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VESK_TARGET_CLONES
#endif

// The interior of one row-pass row: each output accumulates in a register
// over the folded taps, in the order of sampleRow (centre, then offsets 1 to
// r), so that the border samples and device kernels give the same values.
template <int R>
inline void rowInterior(const float* __restrict in, float* __restrict out, int x0, int x1, const float* half)
{
    float h[R + 1];
    for (int j = 0; j <= R; ++j)
        h[j] = half[j];
    for (int x = x0; x < x1; ++x) {
        float acc = h[0] * in[x];
        for (int j = 1; j <= R; ++j)
            acc += h[j] * (in[x - j] + in[x + j]);
        out[x] = acc;
    }
}

inline void rowInteriorAny(const float* in, float* out, int x0, int x1, const float* half, int r)
{
    for (int x = x0; x < x1; ++x) {
        float acc = half[0] * in[x];
        for (int j = 1; j <= r; ++j)
            acc += half[j] * (in[x - j] + in[x + j]);
        out[x] = acc;
    }
}

template <int R>
inline void columnRow(const float* const* rows, float* __restrict out, int w, const float* half)
{
    float h[R + 1];
    const float* up[R + 1];
    const float* down[R + 1];
    for (int j = 0; j <= R; ++j) {
        h[j] = half[j];
        up[j] = rows[R - j];
        down[j] = rows[R + j];
    }
    for (int x = 0; x < w; ++x) {
        float acc = h[0] * up[0][x];
        for (int j = 1; j <= R; ++j)
            acc += h[j] * (up[j][x] + down[j][x]);
        out[x] = acc;
    }
}

inline void columnRowAny(const float* const* rows, float* out, int w, const float* half, int r)
{
    // Blocks of columns stay in registers across the taps.
    constexpr int kBlock = 64;
    float acc[kBlock];
    for (int x0 = 0; x0 < w; x0 += kBlock) {
        const int n = w - x0 < kBlock ? w - x0 : kBlock;
        const float* centre = rows[r] + x0;
        for (int i = 0; i < n; ++i)
            acc[i] = half[0] * centre[i];
        for (int j = 1; j <= r; ++j) {
            const float* up = rows[r - j] + x0;
            const float* down = rows[r + j] + x0;
            const float hj = half[j];
            for (int i = 0; i < n; ++i)
                acc[i] += hj * (up[i] + down[i]);
        }
        for (int i = 0; i < n; ++i)
            out[x0 + i] = acc[i];
    }
}

// One output row of the row pass.
VESK_TARGET_CLONES void rowPass(const float* in, float* out, int w, const float* half, int r)
{
    if (w <= 2 * r) {
        for (int x = 0; x < w; ++x)
            out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
        return;
    }
    for (int x = 0; x < r; ++x)
        out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
    switch (r) {
    case 1: rowInterior<1>(in, out, r, w - r, half); break;
    case 2: rowInterior<2>(in, out, r, w - r, half); break;
    case 3: rowInterior<3>(in, out, r, w - r, half); break;
    case 4: rowInterior<4>(in, out, r, w - r, half); break;
    case 5: rowInterior<5>(in, out, r, w - r, half); break;
    case 6: rowInterior<6>(in, out, r, w - r, half); break;
    case 7: rowInterior<7>(in, out, r, w - r, half); break;
    case 8: rowInterior<8>(in, out, r, w - r, half); break;
    default: rowInteriorAny(in, out, r, w - r, half, r); break;
    }
    for (int x = w - r; x < w; ++x)
        out[x] = MobImageSeparableBlur::sampleRow(in, w, x, half, r);
}

// One output row of the column pass from the row-pass rows of offsets
// -r..r (rows[r] the centre).
VESK_TARGET_CLONES void columnPass(const float* const* rows, float* out, int w, const float* half, int r)
{
    switch (r) {
    case 1: columnRow<1>(rows, out, w, half); break;
    case 2: columnRow<2>(rows, out, w, half); break;
    case 3: columnRow<3>(rows, out, w, half); break;
    case 4: columnRow<4>(rows, out, w, half); break;
    case 5: columnRow<5>(rows, out, w, half); break;
    case 6: columnRow<6>(rows, out, w, half); break;
    case 7: columnRow<7>(rows, out, w, half); break;
    case 8: columnRow<8>(rows, out, w, half); break;
    default: columnRowAny(rows, out, w, half, r); break;
    }
}

// Per-thread ring of row-pass rows, kept between calls so that repeated
// blurs of one size touch no fresh pages.
std::vector<float>& threadRing()
{
    thread_local std::vector<float> ring;
    return ring;
}

// The source plane's rows in place and the destination's rows as targets.
class PlaneStream : public MobImageSeparableBlur::RowStream {
public:
    PlaneStream(const float* in, float* out, std::size_t w) : mIn(in), mOut(out), mWidth(w) {}
    const float* input(int y, float*) override { return mIn + static_cast<std::size_t>(y) * mWidth; }
    float* output(int y) override { return mOut + static_cast<std::size_t>(y) * mWidth; }

private:
    const float* mIn;
    float* mOut;
    std::size_t mWidth;
};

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

std::size_t MobImageSeparableBlur::ringStride(int width)
{
    // Ring rows padded by one cache line beyond a multiple of 16 floats, so
    // that the 2 r + 1 rows read together do not fall into one cache set.
    return (static_cast<std::size_t>(width) + 15) / 16 * 16 + 16;
}

std::size_t MobImageSeparableBlur::ringSize(int width, const std::vector<float>& half)
{
    return (2 * half.size() - 1) * ringStride(width);
}

void MobImageSeparableBlur::blurRows(int w, int h, int y0, int y1, const std::vector<float>& half, float* ring,
                                     float* scratch, RowStream& stream)
{
    if (w <= 0 || h <= 0 || half.empty())
        return;
    const int r = static_cast<int>(half.size()) - 1;
    const int size = 2 * r + 1;
    const std::size_t stride = ringStride(w);
    // The output rows of the block keep the row-pass rows they need in a
    // ring of 2 r + 1 rows; each input row is asked for once.
    constexpr int kMaxInline = 33;
    int heldInline[kMaxInline];
    const float* rowsInline[kMaxInline];
    std::vector<int> heldHeap;
    std::vector<const float*> rowsHeap;
    int* held = heldInline;
    const float** rows = rowsInline;
    if (size > kMaxInline) {
        heldHeap.resize(static_cast<std::size_t>(size));
        rowsHeap.resize(static_cast<std::size_t>(size));
        held = heldHeap.data();
        rows = rowsHeap.data();
    }
    std::fill(held, held + size, -1);
    for (int y = y0; y < y1; ++y) {
        for (int j = -r; j <= r; ++j) {
            const int a = y + j < 0 ? 0 : (y + j > h - 1 ? h - 1 : y + j);
            const int slot = a % size;
            float* row = ring + static_cast<std::size_t>(slot) * stride;
            if (held[slot] != a) {
                rowPass(stream.input(a, scratch), row, w, half.data(), r);
                held[slot] = a;
            }
            rows[j + r] = row;
        }
        columnPass(rows, stream.output(y), w, half.data(), r);
        stream.written(y);
    }
}

void MobImageSeparableBlur::blur(const MobImage<float>& source, MobImage<float>&, MobImage<float>& destination,
                                 const std::vector<float>& half)
{
    const int w = static_cast<int>(source.mWidth), h = static_cast<int>(source.mHeight);
    if (w == 0 || h == 0 || half.empty() || !source.mData || source.mChannels != 1)
        return;
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::size_t need = ringSize(w, half);
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        PlaneStream stream(source.mData + plane * z, destination.mData + plane * z, static_cast<std::size_t>(w));
        // A few large blocks of output rows per thread, taken dynamically so
        // that a thread held up on a busy machine does not hold up the rest
        // (2 r rows are computed again at each block's start).
        const int threads = std::max(1, omp_get_max_threads());
        const int blocks = threads == 1 ? 1 : std::min(h, 3 * threads);
        // A refused ring is thrown on the calling thread, not out of a worker.
        bool refused = false;
#pragma omp parallel for schedule(dynamic, 1)
        for (int b = 0; b < blocks; ++b) {
            const int y0 = static_cast<int>(static_cast<long long>(h) * b / blocks);
            const int y1 = static_cast<int>(static_cast<long long>(h) * (b + 1) / blocks);
            std::vector<float>& ring = threadRing();
            try {
                if (ring.size() < need)
                    ring.resize(need);
            } catch (const std::bad_alloc&) {
#pragma omp atomic write
                refused = true;
            }
            bool skip;
#pragma omp atomic read
            skip = refused;
            if (!skip)
                blurRows(w, h, y0, y1, half, ring.data(), nullptr, stream);
        }
        if (refused)
            throw std::bad_alloc();
    }
}
