/*
 * Checks the convolvers, blurs, cropping, thresholds and per-pixel operations on small images
 * whose results can be worked out by hand, by brute force or with OpenCV. A rule running through
 * most of them is that samples equal to the undefined value of the image are left out of sums and
 * stay undefined in the result. Invalid parameters are expected to produce a log message, which
 * LogCapture collects, so it has to exist before the calls it observes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MobCuda/MobImageAdaptiveThresholder.h"
#include "MobCuda/MobImageBlurrer.h"
#include "MobCuda/MobImageClamper.h"
#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageCropper.h"
#include "MobCuda/MobImageGrayscaler.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageSquareRooter.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageThresholder.h"
#include "MobCuda/MobImageValueSubstituter.h"
#include "TestSupport.h"

#ifdef VESK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

TEST(MobImageSymmetricConvolver, GaussianKernelIsSymmetricAndNormalised)
{
    MobImage<float> k = MobImageSymmetricConvolver::gaussianKernel(3, 1.0);
    ASSERT_EQ(k.width(), 3u);
    EXPECT_EQ(k.height(), 1u);
    EXPECT_EQ(k.undefinedValue(), -1.0f);
    EXPECT_EQ(k(0, 0), k(2, 0));
    EXPECT_NEAR(k(0, 0) + k(1, 0) + k(2, 0), 1.0f, 1e-6);
    // At sigma 1 a neighbour one step from the centre weighs exp(-1 / 2) of it; normalising scales
    // both alike and leaves the ratio unchanged.
    EXPECT_NEAR(k(0, 0) / k(1, 0), std::exp(-0.5), 1e-6);

    LogCapture log;
    MobImageSymmetricConvolver::gaussianKernel(4, 1.0);
    MobImageSymmetricConvolver::gaussianKernel(3, 0.0);
    EXPECT_TRUE(log.contains("kernel size must be an odd integer"));
    EXPECT_TRUE(log.contains("sigma must be > 0"));
}

TEST(MobImageConvolver, ReplacesOrOverwritesTheDestinationAndKeepsUndefined)
{
    MobImage<float> src = randomImage(6, 5, 2, 2);
    src(2, 2, 1, 1) = -1.0f;
    MobImage<float> kernel(3, 3, 1, 1, -1.0f);
    for (int i = 0; i < 9; ++i)
        kernel.mData[i] = 1.0f;

    MobImage<float> other(2, 2, 1, 1, 0.0f);
    // The second handle keeps the old buffer alive. Otherwise a new buffer could land at the same
    // address and the check for a changed pointer would prove nothing.
    MobImage<float> keep = other;
    MobImageConvolver::convolve(src, kernel, other, true);
    EXPECT_EQ(other.width(), 6u);
    EXPECT_NE(other.data(), keep.data());

    // With matching dimensions the destination keeps its buffer, but it takes over the undefined
    // value of the source, changing from 3 to -1.
    MobImage<float> same(6, 5, 2, 2, 3.0f);
    float* buffer = same.data();
    MobImageConvolver::convolve(src, kernel, same, true);
    EXPECT_EQ(same.data(), buffer);
    EXPECT_EQ(same.undefinedValue(), -1.0f);
    EXPECT_EQ(same(2, 2, 1, 1), -1.0f);

    // Brute force with clamped coordinates; undefined samples left out.
    for (unsigned z = 0; z < 2; ++z)
        for (unsigned y = 0; y < 5; ++y)
            for (unsigned x = 0; x < 6; ++x)
                for (unsigned c = 0; c < 2; ++c) {
                    if (src(x, y, z, c) == -1.0f)
                        continue;
                    float sum = 0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) {
                            // Positions outside are pulled back to the edge, so at x = 0 the
                            // offset -1 reads column 0 again and that column counts twice.
                            int xx = std::min(5, std::max(0, int(x) + j - 1));
                            int yy = std::min(4, std::max(0, int(y) + i - 1));
                            float v = src(xx, yy, z, c);
                            // Undefined samples add nothing, and the sum is not rescaled for the
                            // missing weight.
                            if (v != -1.0f)
                                sum += v;
                        }
                    EXPECT_EQ(same(x, y, z, c), sum);
                }
}

TEST(MobImageConvolver, BorderRepeatsTheEdgeWhileTheBlurRenormalises)
{
    // The undefined value lies far from the ramp, so that no sample, not even the 0 at its start,
    // is left out.
    MobImage<float> ramp(5, 1, 1, 1, -100.0f);
    for (unsigned x = 0; x < 5; ++x)
        ramp(x, 0) = static_cast<float>(x);
    MobImage<float> box(3, 1, 1, 1, -1.0f);
    box.mData[0] = box.mData[1] = box.mData[2] = 1.0f;
    MobImage<float> out;
    MobImageConvolver::convolve(ramp, box, out, false);
    EXPECT_EQ(out(0, 0), 0.0f + 0.0f + 1.0f);
    EXPECT_EQ(out(4, 0), 3.0f + 4.0f + 4.0f);

    MobImage<float> img = randomImage(8, 8);
    MobImage<float> k = MobImageBlurrer::gaussianKernel(5, 1.0f);
    MobImage<float> blurred = MobImageBlurrer::blurNoUndet(img, k);
    // Corner: only the lower-right 3 x 3 of the kernel lies inside.
    float sum = 0, weights = 0;
    // At pixel (0, 0) the centre of the 5 x 5 kernel, index 2, lies on the pixel itself, so only
    // indices 2 to 4 reach into the image. The blur divides by the weights actually used, where
    // the convolver would repeat the edge.
    for (int i = 2; i < 5; ++i)
        for (int j = 2; j < 5; ++j) {
            sum += k(j, i) * img(j - 2, i - 2);
            weights += k(j, i);
        }
    EXPECT_FLOAT_EQ(blurred(0, 0), sum / weights);
}

TEST(MobImageBlurrer, KernelAndUndefinedRules)
{
    MobImage<float> k = MobImageBlurrer::gaussianKernel(3, 1.0f);
    float total = 0;
    for (int i = 0; i < 9; ++i)
        total += k.mData[i];
    EXPECT_NEAR(total, 1.0f, 1e-6);
    EXPECT_EQ(k(0, 0), k(2, 2));

    MobImage<float> img = constantImage(7, 7, -1.0f);
    // A lone defined pixel keeps its value, because the sum is divided by the one weight that
    // counted. Its undefined neighbours stay undefined although a defined pixel is within reach.
    img(3, 3) = 42.0f;
    MobImage<float> blurred = MobImageBlurrer::blur(img, k);
    EXPECT_FLOAT_EQ(blurred(3, 3), 42.0f);
    EXPECT_EQ(blurred(2, 3), -1.0f);
    EXPECT_EQ(blurred(0, 0), -1.0f);

    // Dividing by the weights used keeps a constant image constant up to its borders, within
    // rounding.
    MobImage<float> flat = constantImage(6, 4, 9.5f, 2, 3);
    MobImage<float> plain = MobImageBlurrer::blurNoUndet(flat, MobImageBlurrer::gaussianKernel(3, 2.0f));
    for (std::uint64_t i = 0; i < plain.elementCount(); ++i)
        EXPECT_NEAR(plain.mData[i], 9.5f, 1e-5);

    LogCapture log;
    // An image no larger than the kernel is refused with a message.
    MobImageBlurrer::blur(constantImage(3, 3, 1.0f), MobImageBlurrer::gaussianKernel(3, 1.0f));
    EXPECT_TRUE(log.contains("invalid source image"));
}

TEST(MobImageCropper, CropsAndRefusesMarginsThatDoNotFit)
{
    MobImage<float> img = randomImage(3, 3, 2, 2);
    MobImage<float> same = MobImageCropper::crop(img, 0, 0, 0, 0);
    EXPECT_TRUE(sameElements(img, same));
    // Zero margins still give a new buffer, so the result can be changed without touching the
    // source.
    EXPECT_NE(same.data(), img.data());
    MobImage<float> centre = MobImageCropper::crop(img, 1, 1, 1, 1);
    ASSERT_EQ(centre.width(), 1u);
    EXPECT_EQ(centre(0, 0, 1, 1), img(1, 1, 1, 1));
    EXPECT_TRUE(sameElements(MobImageCropper::cropRect(img, 0, 0, 3, 3), same));

    MobImage<unsigned char> bytes(5, 4, 1, 1, 0);
    for (unsigned i = 0; i < 20; ++i)
        bytes.mData[i] = static_cast<unsigned char>(i);
    MobImage<unsigned char> rect = MobImageCropper::cropRect(bytes, 1, 2, 3, 2);
    ASSERT_EQ(rect.width(), 3u);
    ASSERT_EQ(rect.height(), 2u);
    // The rectangle starts at column 1, row 2, which holds 2 * 5 + 1 = 11, and its last pixel at
    // column 3, row 3 holds 18.
    EXPECT_EQ(rect(0, 0), 11);
    EXPECT_EQ(rect(2, 1), 18);

    LogCapture log;
    // One margin of 3 uses up the whole side, two opposite margins of 2 need 4 of 3 pixels, and a
    // rectangle of width 2 from column 2 ends at 4. Each gives an empty image and one message.
    EXPECT_TRUE(MobImageCropper::crop(img, 0, 3, 0, 0).empty());
    EXPECT_TRUE(MobImageCropper::crop(img, 2, 0, 2, 0).empty());
    EXPECT_TRUE(MobImageCropper::cropRect(img, 2, 0, 2, 1).empty());
    EXPECT_EQ(log.count("invalid parameters"), 3);
}

TEST(MobImagePointOperations, ThresholdsScaleClampAndSubstitute)
{
    MobImage<float> img(4, 1, 1, 1, -1.0f);
    img(0, 0) = 1.0f;
    img(1, 0) = 2.0f;
    img(2, 0) = -1.0f;
    img(3, 0) = 3.0f;
    // The threshold is inclusive, so 2 becomes 255. The undefined pixel stays -1 although it lies
    // below the threshold.
    MobImage<float> t = MobImageThresholder::threshold(img, 2.0f, 0.0f, 255.0f);
    EXPECT_EQ(t(0, 0), 0.0f);
    EXPECT_EQ(t(1, 0), 255.0f);
    EXPECT_EQ(t(2, 0), -1.0f);

    MobImage<float> s = MobImage<float>::clone(img);
    // The shift comes before the scale: (1 + 1) * 2 = 4, where the other order would give 3.
    MobImageScaler::shiftAndScale(s, 1.0f, 2.0f);
    EXPECT_EQ(s(0, 0), 4.0f);
    EXPECT_EQ(s(2, 0), -1.0f);
    // The undefined -1 is passed over; taking its root would give NaN.
    MobImageSquareRooter::squareRoot(s);
    EXPECT_EQ(s(0, 0), 2.0f);
    EXPECT_EQ(s(2, 0), -1.0f);

    MobImage<float> c = MobImage<float>::clone(img);
    // Clamping also passes over the undefined pixel, which would otherwise rise to 1.5. Only the
    // substitution below changes it.
    MobImageClamper::clamp(c, 1.5f, 2.5f);
    EXPECT_EQ(c(0, 0), 1.5f);
    EXPECT_EQ(c(2, 0), -1.0f);
    EXPECT_EQ(c(3, 0), 2.5f);
    MobImageValueSubstituter::substitute(c, -1.0f, 0.0f);
    EXPECT_EQ(c(2, 0), 0.0f);
}

TEST(MobImagePointOperations, GrayscaleAndAdaptiveThreshold)
{
    MobImage<float> rgb(2, 1, 1, 3, -1.0f);
    // Channels are interleaved, so the second pixel is (4, -1, 6). One undefined channel is enough
    // to make its grey value undefined.
    float v[] = {1, 2, 3, 4, -1, 6};
    std::copy(v, v + 6, rgb.mData);
    MobImage<float> g = MobImageGrayscaler::grayscale(rgb, {0.5f, 0.25f, 0.25f});
    ASSERT_EQ(g.channels(), 1u);
    EXPECT_EQ(g(0, 0), 0.5f + 0.5f + 0.75f);
    EXPECT_EQ(g(1, 0), -1.0f);
    LogCapture log;
    // The number of weights must match the number of channels; one weight for three channels gives
    // an empty image.
    EXPECT_TRUE(MobImageGrayscaler::grayscale(rgb, {1.0f}).empty());
    EXPECT_TRUE(log.contains("invalid parameters"));

    MobImage<float> flat = constantImage(9, 9, 10.0f);
    MobImage<float> a = MobImageAdaptiveThresholder::threshold(flat, 3, 1.0f, 0.0f, 1.0f);
    for (std::uint64_t i = 0; i < a.elementCount(); ++i)
        EXPECT_EQ(a.mData[i], 1.0f);
    // A window of 4 acts as 5: a bright pixel two columns away still raises
    // the local mean at (2, 4) above its value.
    MobImage<float> spot = constantImage(9, 9, 10.0f);
    spot(4, 4) = 100.0f;
    MobImage<float> four = MobImageAdaptiveThresholder::threshold(spot, 4, 0.0f, 0.0f, 1.0f);
    MobImage<float> three = MobImageAdaptiveThresholder::threshold(spot, 3, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(four(2, 4), 0.0f);
    // A window of 3 at column 2 covers columns 1 to 3 and misses the bright pixel. Value and mean
    // are then equal, and equality yields the upper value.
    EXPECT_EQ(three(2, 4), 1.0f);
}

#ifdef VESK_HAVE_OPENCV
TEST(MobImageSymmetricConvolver, GaussianBlurMatchesOpenCvWithReplicatedBorders)
{
    const unsigned w = 97, h = 61;
    MobImage<float> img = randomImage(w, h, 1, 1, 11);
    for (double sigma : {0.8, 1.6, 3.0}) {
        // The kernel reaches at least 3 sigma to each side and has an odd size: sigma 0.8 gives
        // ceil(2.4) = 3 and so 7 taps, sigma 3.0 gives 19.
        const unsigned n = 2 * static_cast<unsigned>(std::ceil(3 * sigma)) + 1;
        MobImage<float> ours = MobImageSymmetricConvolver::gaussianBlur(img, sigma, n);
        // The matrix wraps the pixels of img without copying them, so img must outlive it. OpenCV
        // takes the height first.
        cv::Mat src(h, w, CV_32F, img.data());
        cv::Mat ref;
        // The border mode has to be given, because the default of OpenCV reflects the image at its
        // edges instead of repeating the outer pixel.
        cv::GaussianBlur(src, ref, cv::Size(n, n), sigma, sigma, cv::BORDER_REPLICATE);
        double worst = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                worst = std::max(worst, std::abs(double(ours(x, y)) - ref.at<float>(y, x)));
        // Values up to 255; differences come from summation order and the
        // kernel's rounding only.
        EXPECT_LT(worst, 2e-3) << "sigma " << sigma;
    }
}
#endif
