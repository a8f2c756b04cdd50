#pragma once
// Fast separable convolution with a symmetric kernel of odd size: a row
// pass into a scratch plane, then a column pass, borders replicated. The
// symmetric taps are folded (h0 x + h1 (x-1 + x+1) + ...), rows are kept in
// cache and split over the threads in a few large blocks, and the row loops
// are built for the processor they run on (AVX2 or the baseline).
//
// sampleRow and sampleColumn give one output value with exactly the
// arithmetic of the passes, for device kernels that must match them.
#include <cstddef>
#include <vector>

#include "MobCuda/MobImage.h"

class MobImageSeparableBlur {
public:
    // half[0] is the centre tap, half[j] the tap at offset +-j; false (and
    // nothing written) unless the kernel is symmetric of odd size.
    static bool foldKernel(const MobImage<float>& kernel, std::vector<float>& half);

    // Every plane of the source into the destination (same size). The
    // scratch plane is not needed by the CPU pass (the row-pass rows stay in
    // a small ring); the device form uses it.
    static void blur(const MobImage<float>& source, MobImage<float>& scratch, MobImage<float>& destination,
                     const std::vector<float>& half);

    // Where blurRows reads its input rows and writes its output rows.
    class RowStream {
    public:
        virtual ~RowStream() = default;
        // Input row y: in place, or written into scratch (width floats).
        virtual const float* input(int y, float* scratch) = 0;
        // Where output row y goes (width floats).
        virtual float* output(int y) = 0;
        // Output row y is complete.
        virtual void written(int) {}
    };
    // Output rows y0 to y1 - 1 of the blur of a width x height plane, in
    // order, with blur's arithmetic; ring holds ringSize floats, and the
    // input rows are asked for in increasing order, each once.
    static void blurRows(int width, int height, int y0, int y1, const std::vector<float>& half, float* ring,
                         float* scratch, RowStream& stream);
    static std::size_t ringStride(int width);
    static std::size_t ringSize(int width, const std::vector<float>& half);

    static float sampleRow(const float* row, int width, int x, const float* half, int radius)
    {
        float acc = half[0] * row[x];
        for (int j = 1; j <= radius; ++j) {
            const int a = x - j < 0 ? 0 : x - j;
            const int b = x + j > width - 1 ? width - 1 : x + j;
            acc += half[j] * (row[a] + row[b]);
        }
        return acc;
    }
    static float sampleColumn(const float* plane, std::size_t stride, int height, int x, int y, const float* half,
                              int radius)
    {
        float acc = half[0] * plane[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
        for (int j = 1; j <= radius; ++j) {
            const int a = y - j < 0 ? 0 : y - j;
            const int b = y + j > height - 1 ? height - 1 : y + j;
            acc += half[j] * (plane[static_cast<std::size_t>(a) * stride + static_cast<std::size_t>(x)] +
                              plane[static_cast<std::size_t>(b) * stride + static_cast<std::size_t>(x)]);
        }
        return acc;
    }
};
