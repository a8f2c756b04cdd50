// The folded separable blur against the plain two-pass convolution.
#include <gtest/gtest.h>

#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageSeparableBlur.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "VeskCore/Random.h"

#include <cmath>

namespace {

// Samples are multiples of 1/255 from 0 to 1, so none can equal the undefined value -1. The fixed
// seed makes each run see the same image.
MobImage<float> noise(unsigned int w, unsigned int h, unsigned int depth, unsigned seed)
{
    MobImage<float> img(w, h, depth, 1, -1.0f);
    VeskCore::Random rng(seed);
    for (std::uint64_t i = 0; i < img.elementCount(); ++i)
        img.mData[i] = static_cast<float>(rng.next() % 256) / 255.0f;
    return img;
}

// Runs the generic convolver twice, with the kernel as given and then transposed, and passes the
// skip flag to both passes.
MobImage<float> reference(const MobImage<float>& source, const MobImage<float>& kernel, bool skip)
{
    MobImage<float> temporary, result;
    MobImageConvolver::convolve(source, kernel, temporary, skip);
    MobImageConvolver::convolve(temporary, kernel.transposed(), result, skip);
    return result;
}

} // namespace

TEST(MobImageSeparableBlur, MatchesTheTwoPassConvolution)
{
    // The sizes aim at the borders. With 11 taps the radius is 5, so on the 5 x 4 image the kernel
    // at column 2 spans -3 to 7 and passes both edges at once. The 1 x 7 and 64 x 1 images have a
    // single column or row, and 40 x 33 x 2 covers more than one slice.
    struct Case {
        unsigned int w, h, depth, taps;
        double sigma;
    };
    for (const Case& c : {Case{97, 61, 1, 9, 1.6}, Case{40, 33, 2, 11, 2.45}, Case{5, 4, 1, 11, 2.0},
                          Case{1, 7, 1, 3, 0.8}, Case{64, 1, 1, 7, 1.2}}) {
        const MobImage<float> source = noise(c.w, c.h, c.depth, c.w + c.h);
        const MobImage<float> kernel = MobImageSymmetricConvolver::gaussianKernel(c.taps, c.sigma);
        const MobImage<float> fast = MobImageSymmetricConvolver::convolve(source, kernel, true);
        const MobImage<float> slow = reference(source, kernel, true);
        ASSERT_EQ(fast.elementCount(), slow.elementCount());
        float worst = 0;
        for (std::uint64_t i = 0; i < fast.elementCount(); ++i)
            worst = std::max(worst, std::fabs(fast.mData[i] - slow.mData[i]));
        // The folded sum may round differently from the plain one, so the two are compared within
        // a tolerance.
        EXPECT_LT(worst, 1e-5f) << c.w << "x" << c.h << " taps " << c.taps;

        // The per-sample forms give the passes' values exactly.
        std::vector<float> half;
        // The half kernel holds the centre weight and one side: 9 taps fold to 5 weights, which
        // gives the radius r = 4 below.
        ASSERT_TRUE(MobImageSeparableBlur::foldKernel(kernel, half));
        // The scratch image has one slice even when the source has two, while the output has the
        // full depth.
        MobImage<float> scratch(c.w, c.h, 1, 1, -1.0f), out(c.w, c.h, c.depth, 1, -1.0f);
        MobImageSeparableBlur::blur(source, scratch, out, half);
        const int r = static_cast<int>(half.size()) - 1;
        if (c.depth == 1) {
            // Holds the whole first pass. It must be complete before the second loop starts,
            // because a column sample also reads rows above and below its own.
            std::vector<float> rows(static_cast<std::size_t>(c.w) * c.h);
            for (unsigned int y = 0; y < c.h; ++y)
                for (unsigned int x = 0; x < c.w; ++x)
                    rows[static_cast<std::size_t>(y) * c.w + x] = MobImageSeparableBlur::sampleRow(
                        source.mData + static_cast<std::size_t>(y) * c.w, static_cast<int>(c.w), static_cast<int>(x),
                        half.data(), r);
            for (unsigned int y = 0; y < c.h; ++y)
                for (unsigned int x = 0; x < c.w; ++x)
                    ASSERT_EQ(out.mData[static_cast<std::size_t>(y) * c.w + x],
                              MobImageSeparableBlur::sampleColumn(rows.data(), c.w, static_cast<int>(c.h),
                                                                  static_cast<int>(x), static_cast<int>(y), half.data(), r))
                        << x << "," << y;
        }
    }
}

TEST(MobImageSeparableBlur, UndefinedSamplesAndAsymmetricKernelsKeepTheSkippingPath)
{
    MobImage<float> source = noise(30, 20, 1, 3);
    // Index 55 is column 25 of row 1 in the 30-wide image. This one undefined sample puts the
    // whole image on the skipping path, so the result must equal the reference exactly, not just
    // within the tolerance used above.
    source.mData[55] = source.mUndefinedValue;
    const MobImage<float> kernel = MobImageSymmetricConvolver::gaussianKernel(7, 1.5);
    const MobImage<float> fast = MobImageSymmetricConvolver::convolve(source, kernel, true);
    const MobImage<float> slow = reference(source, kernel, true);
    for (std::uint64_t i = 0; i < fast.elementCount(); ++i)
        EXPECT_EQ(fast.mData[i], slow.mData[i]) << i;
    // The outer weights 0.2 and 0.5 differ, so there is no mirrored pair to fold and the kernel is
    // refused.
    MobImage<float> ramp(3, 1, 1, 1, -1.0f);
    ramp.mData[0] = 0.2f;
    ramp.mData[1] = 0.3f;
    ramp.mData[2] = 0.5f;
    std::vector<float> half;
    EXPECT_FALSE(MobImageSeparableBlur::foldKernel(ramp, half));
}
