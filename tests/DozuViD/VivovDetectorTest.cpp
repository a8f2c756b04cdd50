// The scale-space detector: parameters, sigma schedule, extremum finder and
// refiner, and detection with descriptors on synthetic images.
#include "SceneTestSupport.h"

#include "DozuViD/MultiMatch/Vivov/LocalMaximaFinderWorker.h"
#include "DozuViD/MultiMatch/Vivov/Vivov.h"
#include "MobCuda/MobImageConvolver.h"
#include "VeskCore/Settings/SettingsXml.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace DozuViD;

namespace {

// Grey image in [0, 1] with Gaussian blobs (x, y, sigma, amplitude).
MobImage<float> blobs(unsigned int w, unsigned int h, const std::vector<std::array<float, 4>>& spots,
                      unsigned int seed = 1)
{
    // The fifth constructor argument is the value that marks an undefined sample. The tests below
    // plant -1 on purpose and expect it to be left out of the arithmetic.
    MobImage<float> image(w, h, 1, 1, -1.0f);
    // The generator is local and seeded, so equal arguments give equal pixels. The tests that
    // compare two detections of separately built images depend on this.
    std::mt19937 rng(seed);
    // The noise keeps the flat background from being a plateau of equal values, while staying tiny
    // next to amplitudes such as 0.4 and 0.5.
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x) {
            // There is one draw per pixel, in row order and independent of the spots, so images of
            // the same size and seed share their noise whatever blobs they show.
            float v = 0.3f + noise(rng);
            for (const auto& s : spots) {
                const float dx = static_cast<float>(x) - s[0], dy = static_cast<float>(y) - s[1];
                v += s[3] * std::exp(-(dx * dx + dy * dy) / (2 * s[2] * s[2]));
            }
            image.mData[y * w + x] = v;
        }
    return image;
}

// Textured image: a sum of random blobs and bars, for descriptor tests.
MobImage<float> texture(unsigned int size, unsigned int seed)
{
    std::mt19937 rng(seed);
    // Centres keep 8 pixels from the edges, so size must be at least 16 for the position range to
    // be valid.
    std::uniform_real_distribution<float> pos(8.0f, static_cast<float>(size) - 8.0f), sig(1.5f, 5.0f), amp(-0.3f, 0.3f);
    std::vector<std::array<float, 4>> spots;
    // The braces evaluate the four draws from left to right, so a seed fixes x, y, sigma and
    // amplitude of each spot in that order.
    for (int i = 0; i < 60; ++i)
        spots.push_back({pos(rng), pos(rng), sig(rng), amp(rng)});
    return blobs(size, size, spots, seed);
}

// The image turned a quarter: (x, y) -> (h - 1 - y, x).
MobImage<float> quarterTurn(const MobImage<float>& in)
{
    const unsigned int w = in.mWidth, h = in.mHeight;
    // Width and height swap, so a row of the result is h pixels long. In a 192 pixel square, (10,
    // 20) lands in column 192 - 1 - 20 = 171 of row 10. Pixels are moved and not interpolated, so
    // the turn itself adds no error.
    MobImage<float> out(h, w, 1, 1, -1.0f);
    for (unsigned int y = 0; y < h; ++y)
        for (unsigned int x = 0; x < w; ++x)
            out.mData[x * h + (h - 1 - y)] = in.mData[y * w + x];
    return out;
}

// Only the two level settings are written; everything else takes the reader's defaults. The size
// of 1000 x 800 is fixed here and is not that of the images the tests detect on.
VivovParameters parameters(int levels, int perOctave)
{
    VeskCore::SettingsXml s;
    s.setValue("Miravel", "KeypointNumberOfLevels", levels);
    s.setValue("Miravel", "KeypointNumberOfLevelsPerOctave", perOctave);
    return readVivovParameters(&s, 1000, 800);
}

} // namespace

TEST(VivovParameters, OctaveLayoutFromTheSettings)
{
    // The octave count is the level count divided by the levels per octave, rounded up, and the
    // last octave takes what remains: 10 levels at 4 give octaves of 4, 4 and 2. Asking for 8 per
    // octave with only 6 levels, or for 0, gives one octave holding every level. The rows with a
    // single octave expect a step of 0.25 whatever their level count.
    struct Case {
        int levels, perOctave, octaves, perOctaveOut, last;
        float step;
    };
    for (const Case& c : {Case{12, 4, 3, 4, 4, 0.25f}, Case{10, 4, 3, 4, 2, 0.25f}, Case{4, 4, 1, 4, 4, 0.25f},
                          Case{6, 8, 1, 6, 6, 0.25f}, Case{16, 0, 1, 16, 16, 0.25f}, Case{12, 3, 4, 3, 3, 1.0f / 3}}) {
        const VivovParameters p = parameters(c.levels, c.perOctave);
        EXPECT_EQ(p.octaveCount, c.octaves) << c.levels << "/" << c.perOctave;
        EXPECT_EQ(p.levelsPerOctave, c.perOctaveOut);
        EXPECT_EQ(p.lastOctaveLevels, c.last);
        EXPECT_FLOAT_EQ(p.levelStep, c.step);
    }
    // Null settings are accepted and give the defaults, with matching breakup and bucketing off.
    const VivovParameters defaults = readVivovParameters(nullptr, 1000, 800);
    EXPECT_EQ(defaults.maxKeypoints, 15000);
    EXPECT_EQ(defaults.matchingBreakup, 0);
    EXPECT_EQ(defaults.bucketSize, 0);
    // A maximum of 0 does not mean no keypoints: the reader replaces it by 50000. The bucket size
    // must be worked out after that replacement, since it divides by the root of the maximum.
    VeskCore::SettingsXml s;
    s.setValue("Miravel", "MaxKeypointsPerImage", 0);
    s.setValue("Miravel", "UseKeypointsBucketing", true);
    const VivovParameters none = readVivovParameters(&s, 1000, 800);
    EXPECT_EQ(none.maxKeypoints, 50000);
    EXPECT_EQ(none.bucketSize, 4); // 1800 / (2 sqrt(50000)) = 4.02
}

TEST(VivovSigmas, ScheduleAndKernelSizes)
{
    // With a step of 0.25 the sigma of level l is 1.6 * 2^((l + 1) / 4), so level 3 has twice the
    // sigma of level -1. Each increment is the blur that leads from one level to the next, because
    // variances add: sqrt(3.2^2 - 2.6909^2) = 1.7318. The first, 1.5199 = sqrt(1.6^2 - 0.5^2),
    // counts the input as already blurred by 0.5.
    const Vivov v(parameters(12, 4));
    const double sigmas[] = {1.6, 1.9027, 2.2627, 2.6909, 3.2, 3.8055, 4.5255};
    const double increments[] = {1.5199, 1.0298, 1.2246, 1.4563, 1.7318, 2.0595, 2.4492};
    const int taps[] = {9, 7, 7, 7, 9, 11, 11};
    // Levels start at -1, hence the l + 1 in the table lookups.
    for (int l = -1; l <= 5; ++l) {
        const auto s = v.levelSigma(0, l);
        EXPECT_NEAR(s.second, sigmas[l + 1], 1e-4) << l;
        EXPECT_NEAR(s.first, increments[l + 1], 1e-4) << l;
        // The kernel reaches two sigmas to each side, rounded up: an increment of 1.0298 gives 2 *
        // 3 + 1 = 7 taps, and 2.0595 gives 2 * 5 + 1 = 11.
        EXPECT_EQ(2 * static_cast<int>(std::ceil(2.0f * static_cast<float>(s.first))) + 1, taps[l + 1]) << l;
        // The second value is in pixels of the full image, so two octaves up it is 4 times larger,
        // and the tolerance grows with it.
        EXPECT_NEAR(v.levelSigma(2, l).second, 4 * sigmas[l + 1], 4e-4);
    }
}

TEST(VivovFinder, StrictExtremaAwayFromTheBorder)
{
    // Three planes of 5 x 5 leave (2, 2) of plane 1 as the one pixel in the centre of the block.
    // Samples are addressed as plane * 25 + y * 5 + x.
    MobImage<float> ring(5, 5, 3, 1, -1.0f);
    std::fill(ring.mData, ring.mData + ring.elementCount(), 0.0f);
    const float t = 0.0001f;
    auto set = [&](int plane, int x, int y, float v) { ring.mData[plane * 25 + y * 5 + x] = v; };
    // A default-constructed mask stands for no mask.
    MobImage<unsigned char> none;
    struct Case {
        float centre, neighbour;
        bool marked;
    };
    // The value must reach 0.8 of the threshold in magnitude: exactly 0.8 t passes and 0.79 t does
    // not. A minimum of -t counts as well as a maximum. A tie with a single neighbour, here
    // diagonal and in the next plane, is enough to reject, and so is a NaN centre.
    for (const Case& c : {Case{0.8f * t, 0.0f, true}, Case{0.79f * t, 0.0f, false}, Case{-t, 0.0f, true},
                          Case{t, t, false}, Case{std::nanf(""), 0.0f, false}}) {
        std::fill(ring.mData, ring.mData + ring.elementCount(), 0.0f);
        set(1, 2, 2, c.centre);
        set(2, 3, 3, c.neighbour);
        EXPECT_EQ(LocalMaximaFinderWorker::isExtremum(ring, none, 1, 1, t, 1, 2, 2), c.marked) << c.centre;
    }
    // A masked pixel is skipped; border pixels are never marked.
    std::fill(ring.mData, ring.mData + ring.elementCount(), 0.0f);
    set(1, 2, 2, 1.0f);
    set(1, 0, 2, 2.0f);
    // The 2.0 at column 0 is two columns from the centre, outside its 27 samples, so it does not
    // stop the centre from being an extremum. Being larger, it would be marked itself if the
    // border were scanned.
    MobImage<unsigned char> mask(5, 5, 1, 1, 0);
    std::fill(mask.mData, mask.mData + 25, 1);
    const MobImage<unsigned char> marks = Vivov::findLocalMaxima(ring, mask, 1, 1, t, 1);
    int count = 0;
    for (int i = 0; i < 25; ++i)
        count += marks.mData[i];
    // The sum over the whole plane shows that nothing but index 12 = 2 * 5 + 2 was marked.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(marks.mData[12], 1);
    // A zero in the mask excludes a pixel. The samples are unchanged, so the mask alone removes
    // the mark.
    mask.mData[12] = 0;
    EXPECT_EQ(Vivov::findLocalMaxima(ring, mask, 1, 1, t, 1).mData[12], 0);
}

// The row scan marks exactly the pixels the 27-value test accepts, on
// planes of few values (many ties), NaNs, undefined samples and a mask, for
// every middle plane and a threshold of either sign.
TEST(VivovFinder, ScanAgreesWithThePixelTest)
{
    std::mt19937 random(5);
    // Seven possible values make ties frequent, which is where a scan that reuses earlier
    // comparisons could differ from a strict test of each pixel.
    std::uniform_int_distribution<int> value(-3, 3), odd(0, 40);
    const unsigned int w = 37, h = 23;
    MobImage<float> ring(w, h, 3, 1, -1.0f);
    // The mask is 18 x 11 for planes of 37 x 23, so the scan and the pixel test must also agree on
    // how scaled coordinates are rounded.
    MobImage<unsigned char> mask(w / 2, h / 2, 1, 1, 0);
    for (float t : {0.5f, -0.5f, 0.0001f})
        for (int middle = 0; middle < 3; ++middle) {
            // About one sample in 41 is NaN and another is set to -1. A drawn value of -2 gives -1
            // too, so undefined samples are more common than the special case suggests.
            for (std::size_t i = 0; i < ring.elementCount(); ++i) {
                const int special = odd(random);
                ring.mData[i] = special == 0 ? std::nanf("") : special == 1 ? -1.0f : 0.5f * value(random);
            }
            for (std::size_t i = 0; i < mask.elementCount(); ++i)
                mask.mData[i] = odd(random) > 4 ? 1 : 0;
            // The same planes are scanned with the mask and then without it. Without a mask the
            // scale factors are 1.
            const MobImage<unsigned char>* masks[] = {&mask, nullptr};
            for (const MobImage<unsigned char>* m : masks) {
                const MobImage<unsigned char> none;
                const MobImage<unsigned char>& used = m ? *m : none;
                const float sx = m ? float(mask.mWidth) / w : 1.0f, sy = m ? float(mask.mHeight) / h : 1.0f;
                const MobImage<unsigned char> marks = Vivov::findLocalMaxima(ring, used, sx, sy, t, middle);
                int found = 0;
                for (unsigned int y = 0; y < h; ++y)
                    for (unsigned int x = 0; x < w; ++x) {
                        // The border test comes first, so the pixel test is only called where all
                        // 27 samples exist. The scan has to leave the border unmarked by itself.
                        const bool expected = x > 0 && y > 0 && x + 1 < w && y + 1 < h &&
                                              LocalMaximaFinderWorker::isExtremum(ring, used, sx, sy, t, middle, x, y);
                        ASSERT_EQ(marks.mData[y * w + x] != 0, expected) << t << " " << middle << " " << x << "," << y;
                        found += expected;
                    }
                // Two functions that mark nothing would agree as well, so each combination must
                // find at least one extremum.
                EXPECT_GT(found, 0) << t << " " << middle;
            }
        }
}

// The response pass equals the general convolver with the 3 x 3 Laplacian
// and the squared-sigma scaling after it, bit for bit: borders clamped,
// thin images, NaNs, and sums of exactly -1 left undefined and unscaled.
TEST(VivovResponse, EqualsTheConvolvedLaplacianScaled)
{
    Vivov detector(parameters(5, 3));
    MobImage<float> laplacian(3, 3, 1, 1, -1.0f);
    // The weights sum to zero, eight ones against -8, so a constant area gives a response of 0.
    for (int i = 0; i < 9; ++i)
        laplacian.mData[i] = i == 4 ? -8.0f : 1.0f;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int> odd(0, 30);
    // The thin sizes make the clamped borders overlap: in a 1 x 1 image each of the nine samples
    // is the same pixel. Only 41 x 17 is large enough for the planted -1 below.
    const unsigned int sizes[][2] = {{1, 1}, {1, 6}, {7, 1}, {2, 2}, {3, 3}, {41, 17}};
    for (const auto& size : sizes) {
        const unsigned int w = size[0], h = size[1];
        MobImage<float> level(w, h, 1, 1, -1.0f);
        for (std::size_t i = 0; i < level.elementCount(); ++i) {
            const int special = odd(random);
            level.mData[i] = special == 0 ? std::nanf("") : special == 1 ? 0.0f : value(random);
        }
        // A lone 0.125 among zeros sums to exactly -8 * 0.125 = -1.
        if (w >= 5 && h >= 5) {
            // The whole 3 x 3 neighbourhood is cleared first, because a random or NaN neighbour
            // would change the sum. 0.125 is a power of two, so the product with -8 is exact.
            for (unsigned int y = 1; y < 4; ++y)
                for (unsigned int x = 1; x < 4; ++x)
                    level.mData[y * w + x] = 0.0f;
            level.mData[2 * w + 2] = 0.125f;
        }
        for (int octave = 0; octave < 2; ++octave) {
            MobImage<float> expected(w, h, 1, 1, -1.0f);
            MobImageConvolver::convolve(level, laplacian, expected, false);
            const double sigma = detector.levelSigma(octave, 1).second;
            const float factor = static_cast<float>(sigma * sigma);
            // A result of exactly -1 reads as undefined and must not be scaled. NaN differs from
            // -1, so it is multiplied and stays NaN.
            for (std::size_t i = 0; i < expected.elementCount(); ++i)
                if (expected.mData[i] != -1.0f)
                    expected.mData[i] *= factor;
            MobImage<float> response(w, h, 1, 1, -1.0f);
            detector.computeResponse(level, response, octave, 1);
            // The bytes are compared because NaN is unequal to itself under ==, and because 0 and
            // -0 would pass as equal.
            ASSERT_EQ(std::memcmp(response.mData, expected.mData, expected.elementCount() * sizeof(float)), 0)
                << w << " x " << h << ", octave " << octave;
            // This checks the planted pixel directly: had it been scaled, it would hold minus the
            // factor and no longer -1.
            if (w >= 5 && h >= 5) {
                EXPECT_EQ(response.mData[2 * w + 2], -1.0f);
            }
        }
    }
}

TEST(VivovRefiner, QuadraticPeakAndSingularHessian)
{
    // A sampled paraboloid peak at (10.3, 9.8) in the middle plane, lower
    // planes below and above.
    MobImage<float> ring(21, 21, 3, 1, -1.0f);
    // The outer planes are lower by the same 0.1, so the peak along the level axis lies exactly on
    // plane 1. In the plane the peak is 0.3 to the right of the starting pixel (10, 10) and 0.2
    // above it.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                const float dx = x - 10.3f, dy = y - 9.8f;
                ring.mData[(p * 21 + y) * 21 + x] = 1.0f - 0.01f * (dx * dx + 0.5f * dy * dy) - (p == 1 ? 0.0f : 0.1f);
            }
    // The start is the nearest sample to the peak, at octave 0 and level 1. The surface is
    // quadratic, so a quadratic fit recovers its peak up to rounding.
    VivovKeypoint k(10, 10, 0, 1);
    ASSERT_TRUE(refineExtremum(k, ring, 1, 1, 0.0001f, 10.0f, 0.25f, 20));
    EXPECT_NEAR(k.getX(), 10.3f, 1e-3);
    EXPECT_NEAR(k.getY(), 9.8f, 1e-3);
    EXPECT_NEAR(k.getFractionalLevel(), 1.0f, 1e-4);
    // Level 1 of a keypoint has a sigma of 1.6 * 2^0.75 = 2.6909, the value the sigma schedule
    // gives for its level 2. The two numberings are one apart.
    EXPECT_NEAR(k.getSigma(), 1.6f * std::pow(2.0f, 3 * 0.25f), 1e-4);
    EXPECT_GT(k.getResponse(), 0.99f);

    // Flat planes: singular Hessian, zero offset, then the edge test fails.
    MobImage<float> flat(21, 21, 3, 1, -1.0f);
    std::fill(flat.mData, flat.mData + flat.elementCount(), 1.0f);
    VivovKeypoint f(10, 10, 0, 1);
    // The refiner reports rejection through its return value, and the keypoint keeps its starting
    // x.
    EXPECT_FALSE(refineExtremum(f, flat, 1, 1, 0.0001f, 10.0f, 0.25f, 20));
    EXPECT_EQ(f.getX(), 10.0f);
}

TEST(VivovDetector, BlobsAreFoundAtTheirScale)
{
    // The third spot has a negative amplitude, so dark blobs must be found as well as bright ones.
    const std::vector<std::array<float, 4>> spots = {
        {60, 70, 3, 0.5f}, {180, 60, 6, 0.5f}, {120, 180, 4, -0.4f}};
    Vivov v(parameters(12, 4));
    v.detect(blobs(256, 256, spots), VeskCore::BitArray2d());
    ASSERT_FALSE(v.getKeypoints().empty());
    // 12 levels at 4 per octave make 3 stacks of 4 planes, and each octave halves the image, so
    // the second is 128 wide.
    EXPECT_EQ(v.getStacks().size(), 3u);
    EXPECT_EQ(v.getStacks()[0].mDepth, 4u);
    EXPECT_EQ(v.getStacks()[1].mWidth, 128u);
    for (const auto& s : spots) {
        const VivovKeypoint* best = nullptr;
        // One blob can yield several keypoints close together, so the strongest within 2 pixels
        // stands for it.
        for (const VivovKeypoint* k : v.getKeypoints())
            if (std::hypot(k->getX() - s[0], k->getY() - s[1]) < 2.0f && (!best || k->getResponse() > best->getResponse()))
                best = k;
        // The sigma below must be within 15 percent of the blob's. Neighbouring levels differ by a
        // factor of 2^0.25 = 1.19, so the tolerance is narrower than one level.
        ASSERT_TRUE(best) << s[0] << "," << s[1];
        // The normalised Laplacian of a blob of sigma s peaks at sigma s.
        EXPECT_NEAR(best->getSigma() / s[2], 1.0f, 0.15f) << s[2];
    }
    for (std::size_t i = 1; i < v.getKeypoints().size(); ++i)
        EXPECT_GE(v.getKeypoints()[i - 1]->getResponse(), v.getKeypoints()[i]->getResponse());

    // A mask that excludes the left half removes the first blob.
    VeskCore::BitArray2d mask(256, 256);
    // A set bit admits a pixel, so only columns 128 and up are searched.
    for (unsigned int y = 0; y < 256; ++y)
        for (unsigned int x = 128; x < 256; ++x)
            mask.set(x, y, true);
    Vivov masked(parameters(12, 4));
    masked.detect(blobs(256, 256, spots), mask);
    // The bound is 120 and not 128 because a pixel of octave 2 covers 4 image pixels and
    // refinement can move a keypoint off the sample where it was found.
    for (const VivovKeypoint* k : masked.getKeypoints())
        EXPECT_GE(k->getX(), 120.0f);

    // Detection that drops the caller's image gives the same records.
    MobImage<float> input = blobs(256, 256, spots);
    // This variant takes the image by reference and frees its pixels, so the caller must not read
    // it afterwards. Comparing by index also checks that the order is the same.
    Vivov releasing(parameters(12, 4));
    releasing.detectReleasing(input, VeskCore::BitArray2d());
    EXPECT_EQ(input.mData, nullptr);
    ASSERT_EQ(releasing.getKeypoints().size(), v.getKeypoints().size());
    for (std::size_t i = 0; i < v.getKeypoints().size(); ++i) {
        EXPECT_EQ(releasing.getKeypoints()[i]->getX(), v.getKeypoints()[i]->getX());
        EXPECT_EQ(releasing.getKeypoints()[i]->getResponse(), v.getKeypoints()[i]->getResponse());
    }

    // The cap keeps the strongest keypoints, so the first of two must be the first of the uncapped
    // run.
    VivovParameters few = parameters(12, 4);
    few.maxKeypoints = 2;
    Vivov capped(few);
    capped.detect(blobs(256, 256, spots), VeskCore::BitArray2d());
    ASSERT_EQ(capped.getKeypoints().size(), 2u);
    EXPECT_EQ(capped.getKeypoints()[0]->getResponse(), v.getKeypoints()[0]->getResponse());
}

TEST(VivovDetector, BlobPositionsHoldInEveryOctaveOfOddSizedImages)
{
    // One blob near the far corner, where a next octave that is not exactly
    // half the size would shift it most; sigmas 3, 6 and 12 are found in
    // octaves 0, 1 and 2 (measured before halving exactly: 1.2 px off in
    // the 257 px image).
    for (unsigned int size : {256u, 257u, 263u})
        for (int octave = 0; octave < 3; ++octave) {
            // The centre stays 5 sigmas from the far edges, so the blob is practically complete:
            // at 257 pixels and sigma 3, x is 256 - 15 - 0.3 = 240.7. The fractions put it off the
            // pixel grid.
            const float sigma = 3.0f * static_cast<float>(1 << octave);
            const float x = static_cast<float>(size) - 1 - 5 * sigma - 0.3f, y = static_cast<float>(size) - 1 - 5 * sigma - 0.7f;
            Vivov v(parameters(12, 4));
            v.detect(blobs(size, size, {{x, y, sigma, 0.5f}}), VeskCore::BitArray2d());
            const VivovKeypoint* best = nullptr;
            for (const VivovKeypoint* k : v.getKeypoints())
                if (std::hypot(k->getX() - x, k->getY() - y) < 2.0f && (!best || k->getResponse() > best->getResponse()))
                    best = k;
            ASSERT_TRUE(best) << size << " px, sigma " << sigma;
            // The position limit below follows the pixel size of the octave: 0.05, 0.1 and 0.2
            // image pixels for octaves 0, 1 and 2.
            EXPECT_EQ(best->getOctave(), octave) << size << " px, sigma " << sigma;
            // The quadratic fit's error, a few hundredths of an octave pixel.
            EXPECT_LT(std::hypot(best->getX() - x, best->getY() - y), 0.05f * static_cast<float>(1 << octave))
                << size << " px, sigma " << sigma;
        }
}

TEST(VivovDescriptors, QuarterTurnGivesTheSameDescriptors)
{
    const MobImage<float> a = texture(192, 5);
    const MobImage<float> b = quarterTurn(a);
    // Both detectors use the same parameters, 8 levels in two octaves, so any difference comes
    // from the turned pixels alone.
    Vivov va(parameters(8, 4)), vb(parameters(8, 4));
    va.detect(a, VeskCore::BitArray2d());
    vb.detect(b, VeskCore::BitArray2d());
    va.computeDescriptors();
    vb.computeDescriptors();
    // Computing descriptors uses up the stacks. A second call has nothing to work on and only logs
    // the message below.
    EXPECT_TRUE(va.getStacks().empty());
    {
        VeskTest::LogCapture log;
        va.computeDescriptors();
        EXPECT_TRUE(log.contains("Keypoint not extracted or descriptors already computed"));
    }
    int compared = 0, similar = 0;
    for (const VivovKeypoint* k : va.getKeypoints()) {
        // A keypoint without an orientation has no descriptor to compare.
        if (k->getOrientationCount() == 0)
            continue;
        // This is the mapping of quarterTurn for a height of 192: x becomes 191 - y and y becomes
        // x.
        const float tx = 191 - k->getY(), ty = k->getX();
        for (const VivovKeypoint* m : vb.getKeypoints()) {
            if (m->getOrientationCount() == 0 || std::hypot(m->getX() - tx, m->getY() - ty) > 0.5f ||
                std::fabs(m->getSigma() - k->getSigma()) > 0.1f * k->getSigma())
                continue;
            ++compared;
            // The orientations of a keypoint may come in another order after the turn, so every
            // pair is tried and the best is kept. The descriptors have unit length, which makes
            // the dot product a cosine and -1 its lower end.
            float best = -1;
            for (int i = 0; i < k->getOrientationCount(); ++i)
                for (int j = 0; j < m->getOrientationCount(); ++j) {
                    float dot = 0;
                    for (int d = 0; d < 128; ++d)
                        dot += k->getDescriptor(i)[d] * m->getDescriptor(j)[d];
                    best = std::max(best, dot);
                }
            // The search stops after the first partner, so each keypoint of the first image counts
            // at most once.
            similar += best > 0.9f;
            break;
        }
    }
    // The minimum number of pairs keeps the share of similar ones from resting on a handful of
    // matches.
    EXPECT_GT(compared, 20);
    EXPECT_GE(similar, 0.8 * compared);
    for (const VivovKeypoint* k : va.getKeypoints())
        for (int i = 0; i < k->getOrientationCount(); ++i) {
            EXPECT_LT(k->getLabel(i), 128);
            float n = 0;
            // This sum is the squared length, which must be 1 for the cosine comparison above to
            // hold.
            for (int d = 0; d < 128; ++d)
                n += k->getDescriptor(i)[d] * k->getDescriptor(i)[d];
            EXPECT_NEAR(n, 1.0f, 1e-4);
        }
}

TEST(VivovDescriptors, DescribingDuringDetectionEqualsDescribingTheStacks)
{
    // The cases cover two octaves of 8 levels, a single octave of 8, and three octaves with a cap.
    // A maxKeypoints of 0 leaves the value chosen by readVivovParameters in place.
    struct Case {
        int levels, perOctave, maxKeypoints;
    };
    // The last case keeps fewer records than are found: only the selected
    // ones are described.
    for (const Case& c : {Case{16, 8, 0}, Case{8, 0, 0}, Case{12, 4, 60}}) {
        VivovParameters p = parameters(c.levels, c.perOctave);
        if (c.maxKeypoints > 0)
            p.maxKeypoints = c.maxKeypoints;
        Vivov whole(p), each(p);
        whole.detect(texture(256, 9), VeskCore::BitArray2d());
        whole.computeDescriptors();
        MobImage<float> input = texture(256, 9);
        // Describing while detecting also frees the caller's image, and it keeps no stacks since
        // the descriptors no longer need them.
        each.detectDescribing(input, VeskCore::BitArray2d());
        EXPECT_EQ(input.mData, nullptr);
        EXPECT_TRUE(each.getStacks().empty());
        {
            // The first computeDescriptors call after detectDescribing must be silent, so callers
            // can use the same sequence for both ways of detecting. Only the next one logs. The
            // silence has to be checked before that second call, because one capture covers both.
            VeskTest::LogCapture log;
            each.computeDescriptors();
            EXPECT_FALSE(log.contains("descriptors already computed"));
            each.computeDescriptors();
            EXPECT_TRUE(log.contains("descriptors already computed"));
        }
        const auto& a = whole.getKeypoints();
        const auto& b = each.getKeypoints();
        ASSERT_EQ(a.size(), b.size()) << c.levels << "/" << c.perOctave;
        if (c.maxKeypoints > 0)
            EXPECT_EQ(a.size(), static_cast<std::size_t>(c.maxKeypoints));
        else
            EXPECT_GT(a.size(), 60u);
        // Records are compared by index and without tolerance, so the order and every bit of the
        // results must match. With the cap this also means that both ways selected the same 60.
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->getX(), b[i]->getX()) << i;
            EXPECT_EQ(a[i]->getY(), b[i]->getY()) << i;
            EXPECT_EQ(a[i]->getSigma(), b[i]->getSigma()) << i;
            EXPECT_EQ(a[i]->getResponse(), b[i]->getResponse()) << i;
            EXPECT_EQ(a[i]->getFractionalLevel(), b[i]->getFractionalLevel()) << i;
            EXPECT_EQ(a[i]->getOctave(), b[i]->getOctave()) << i;
            EXPECT_EQ(a[i]->getLevel(), b[i]->getLevel()) << i;
            // A mismatch ends the test here, because the loop below indexes both keypoints with
            // the orientation count of the first.
            ASSERT_EQ(a[i]->getOrientationCount(), b[i]->getOrientationCount()) << i;
            for (int o = 0; o < a[i]->getOrientationCount(); ++o) {
                EXPECT_EQ(a[i]->getOrientation(o), b[i]->getOrientation(o)) << i;
                EXPECT_EQ(a[i]->getLabel(o), b[i]->getLabel(o)) << i;
                EXPECT_EQ(std::memcmp(a[i]->getDescriptor(o), b[i]->getDescriptor(o), 128 * sizeof(float)), 0) << i;
            }
        }
    }
}
