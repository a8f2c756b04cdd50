/*
 * Checks the exact distance transform, warping by lookup map and by homography, and the blurriness
 * measure. The transform works in place on a raw buffer and leaves squared distances, while its
 * image form returns a new image holding their roots; results are held against hand-worked cells,
 * a brute-force search, a serial reference kept here and, if available, OpenCV. The threaded tests
 * change the process-wide OpenMP thread count, so they save it first and restore it at the end.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "MobCuda/MobImageBlurrinessDetector.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImageWarper.h"
#include "MobCuda/MobImageWarperLUT.h"
#include "TestSupport.h"

#ifdef VESK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

TEST(MobImageDistanceTransformBuilder, PlaneCases)
{
    MobImage<float> img = constantImage(9, 7, 0.0f);
    // With a single feature at (2, 5) every distance is known: cell (0, 0) must hold 4 + 25 = 29,
    // the square and not its root.
    img(2, 5) = 1.0f;
    MobImageDistanceTransformBuilder builder;
    MobImage<float> d = MobImage<float>::clone(img);
    builder.compute(d.data(), 9, 7, 1, 1.0f);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(d(x, y), float((x - 2) * (x - 2) + (y - 5) * (y - 5)));

    // Without any feature the squared distance is capped at 1e9, and the image form returns the
    // root of that, about 31622.78.
    MobImage<float> none = MobImageDistanceTransformBuilder::build(constantImage(4, 3, 0.0f), 1.0f);
    EXPECT_NEAR(none(3, 2), 31622.78f, 0.01f);
    // A value equal to the threshold counts as a feature, so an image filled with 2 at threshold 2
    // is 0 throughout. The single-cell calls below repeat this with 5 and 6 against 6.
    MobImage<float> all = MobImageDistanceTransformBuilder::build(constantImage(4, 3, 2.0f), 2.0f);
    EXPECT_EQ(all(1, 1), 0.0f);
    float one = 5.0f;
    MobImageDistanceTransformBuilder::build(&one, 1, 1, 1, 6.0f);
    EXPECT_EQ(one, 1e9f);
    one = 6.0f;
    MobImageDistanceTransformBuilder::build(&one, 1, 1, 1, 6.0f);
    EXPECT_EQ(one, 0.0f);
}

TEST(MobImageDistanceTransformBuilder, VolumeNeighbours)
{
    MobImage<float> vol = constantImage(5, 5, 0.0f, 5);
    vol(2, 2, 2) = 1.0f;
    MobImageDistanceTransformBuilder::build(vol.data(), 5, 5, 5, 1.0f);
    int counts[4] = {0, 0, 0, 0};
    for (int z = 1; z <= 3; ++z)
        for (int y = 1; y <= 3; ++y)
            for (int x = 1; x <= 3; ++x) {
                // Offsets are at most 1 along each axis here, so their sum equals the sum of their
                // squares: 1 across a face, 2 across an edge, 3 across a corner. This holds only
                // in the 3 x 3 x 3 block around the feature.
                const int k = std::abs(x - 2) + std::abs(y - 2) + std::abs(z - 2);
                EXPECT_EQ(vol(x, y, z), float(k));
                ++counts[k];
            }
    EXPECT_EQ(counts[1], 6);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(counts[3], 8);
    // Two steps away on all three axes gives 4 + 4 + 4.
    EXPECT_EQ(vol(0, 0, 0), 12.0f);
}

// Every cell holds the squared distance to its nearest feature, exactly, in
// planes and volumes, lines and thin slabs; a NaN is a feature.
TEST(MobImageDistanceTransformBuilder, EveryCellHoldsTheExactSquaredDistance)
{
    struct Shape {
        int w, h, d, features;
    };
    VeskCore::Random rng(11);
    for (const Shape s : {Shape{37, 23, 1, 9}, Shape{1, 17, 1, 2}, Shape{11, 9, 7, 6}, Shape{13, 1, 5, 3}}) {
        const std::size_t n = std::size_t(s.w) * s.h * s.d;
        std::vector<float> buffer(n, 0.0f);
        std::vector<std::size_t> features;
        // The same cell may be drawn twice. If that overwrites the NaN with 2 the cell remains a
        // feature, so the brute-force search stays valid.
        for (int i = 0; i < s.features; ++i) {
            features.push_back(rng.next() % n);
            buffer[features.back()] = i == 0 ? std::nanf("") : 2.0f;
        }
        MobImageDistanceTransformBuilder::build(buffer.data(), s.w, s.h, s.d, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            // A negative value means that no feature has been measured yet. Integer arithmetic
            // keeps the reference exact.
            long best = -1;
            for (std::size_t f : features) {
                // Splits a flat index into x, y and z. For a width of 11 and a height of 9, index
                // 215 is x = 6, y = 19 % 9 = 1 and z = 19 / 9 = 2.
                const long dx = long(i % s.w) - long(f % s.w), dy = long(i / s.w % s.h) - long(f / s.w % s.h),
                           dz = long(i / s.w / s.h) - long(f / s.w / s.h);
                const long d2 = dx * dx + dy * dy + dz * dz;
                best = best < 0 || d2 < best ? d2 : best;
            }
            ASSERT_EQ(buffer[i], float(best)) << s.w << "x" << s.h << "x" << s.d << " cell " << i;
        }
    }
    // Beyond sqrt(1e9) pixels from any feature the value stays 1e9.
    std::vector<float> line(33000, 0.0f);
    line[0] = 1.0f;
    MobImageDistanceTransformBuilder::build(line.data(), 33000, 1, 1, 1.0f);
    // 31622 squared is 999950884, just below the cap, while 31623 squared is 1000014129 and is cut
    // to 1e9.
    EXPECT_EQ(line[31622], float(31622.0 * 31622.0));
    EXPECT_EQ(line[31623], 1e9f);
    EXPECT_EQ(line[32999], 1e9f);
}

namespace {

// The serial transform as it was before the passes were shared out over
// threads (envelope by quotients), kept as the reference of the threaded one.
namespace serial {

constexpr float kFar = 1e9f;
// Infinity marks cells without a feature because it survives adding 1 and squaring, so it cannot
// be mistaken for a long distance between passes.
constexpr float kNoFeature = std::numeric_limits<float>::infinity();
constexpr double kNone = std::numeric_limits<double>::infinity();

// Computes out[q] as the minimum over p of f[p] + (q - p)^2 by building the lower envelope of
// these parabolas. v is a stack of parabola centres and z[k] the position from which v[k] is the
// lowest. For f[0] = 0 and f[2] = 1 the crossing is (5 - 0) / 4 = 1.25, so cell 1 takes its value
// from 0 and cell 2 from itself. out must not overlap f, which is still read while out is written,
// and z needs n + 1 entries.
void envelope(const double* f, double* out, int n, int* v, double* z)
{
    int k = -1;
    for (int q = 0; q < n; ++q) {
        // An infinite parabola is never lowest, and two of them would make the quotient below
        // infinity minus infinity, a NaN.
        if (f[q] == kNone)
            continue;
        const double fq = f[q] + double(q) * q;
        double s = -kNone;
        while (k >= 0) {
            const int p = v[k];
            s = (fq - (f[p] + double(p) * p)) / (2.0 * (q - p));
            // If the new parabola crosses the top one at or before the place where the top one
            // begins, the top one is nowhere lowest and is removed. As z[0] is minus infinity, a
            // finite crossing never removes the first entry; it may just begin left of cell 0 and
            // be passed over in the output loop.
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = k == 0 ? -kNone : s;
    }
    // A line without any feature stays infinite, so that a later pass can still fill it from
    // neighbouring lines.
    if (k < 0) {
        std::fill(out, out + n, kNone);
        return;
    }
    // The closing bound ends the scan below at the last parabola; without it j could run past the
    // stack.
    z[k + 1] = kNone;
    for (int q = 0, j = 0; q < n; ++q) {
        // The bounds rise along the stack, so j only moves forward and the loop is linear in n. At
        // a tie it stays on the left parabola, which has the same value there.
        while (z[j + 1] < q)
            ++j;
        const double d = q - v[j];
        out[q] = d * d + f[v[j]];
    }
}

double squared(float a) { return double(a) * a; }
float clamped(double d2) { return d2 < kFar ? static_cast<float>(d2) : kFar; }

// Turns 0 and infinity into plain, not yet squared, distances along one axis, where stride is the
// number of floats between neighbours on that axis. The forward sweep makes {inf, 0, inf, inf}
// into {inf, 0, 1, 2}, and the backward sweep then fills the first cell with 1.
void axisDistance(float* a, std::size_t lines, std::size_t stride)
{
    for (std::size_t i = 1; i < lines; ++i)
        for (std::size_t j = 0; j < stride; ++j)
            a[i * stride + j] = std::min(a[i * stride + j], a[(i - 1) * stride + j] + 1.0f);
    // The test before the decrement lets the unsigned index run from lines - 2 down to 0 without
    // wrapping. With a single line the body never runs.
    for (std::size_t i = lines - 1; i-- > 0;)
        for (std::size_t j = 0; j < stride; ++j)
            a[i * stride + j] = std::min(a[i * stride + j], a[(i + 1) * stride + j] + 1.0f);
}

void transform(float* buffer, std::size_t W, std::size_t H, std::size_t D, float threshold)
{
    // NaN compares false with the threshold and so falls to the feature side.
    for (std::size_t i = 0; i < W * H * D; ++i)
        buffer[i] = buffer[i] < threshold ? kNoFeature : 0.0f;
    // The scratch arrays serve lines along every axis, so the longest side sets their size.
    const std::size_t n = std::max(W, std::max(H, D));
    std::vector<double> f(n), result(n), z(n + 1);
    std::vector<int> v(n);
    // One slice needs only two passes: sweeps along the columns, then an envelope along each row
    // over the squared column distances.
    if (D == 1) {
        axisDistance(buffer, H, W);
        for (float* row = buffer; row != buffer + W * H; row += W) {
            for (std::size_t x = 0; x < W; ++x)
                f[x] = squared(row[x]);
            envelope(f.data(), result.data(), int(W), v.data(), z.data());
            for (std::size_t x = 0; x < W; ++x)
                row[x] = clamped(result[x]);
        }
        return;
    }
    // Volumes take three passes, along z, y and x. The middle result stays in double and
    // unclamped: a float could round large sums of squares, and an early cap would turn cells
    // without a feature into finite parabolas.
    std::vector<double> plane(W * H * D);
    axisDistance(buffer, D, W * H);
    for (std::size_t zi = 0; zi < D; ++zi)
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t first = zi * W * H + x;
            for (std::size_t y = 0; y < H; ++y)
                f[y] = squared(buffer[first + y * W]);
            envelope(f.data(), result.data(), int(H), v.data(), z.data());
            for (std::size_t y = 0; y < H; ++y)
                plane[first + y * W] = result[y];
        }
    for (std::size_t row = 0; row < D * H; ++row) {
        envelope(plane.data() + row * W, result.data(), int(W), v.data(), z.data());
        for (std::size_t x = 0; x < W; ++x)
            buffer[row * W + x] = clamped(result[x]);
    }
}

} // namespace serial

} // namespace

// On 1, 2, 3 and 8 threads the transform gives, bit for bit, what the serial
// one gave: sparse and dense features, none, planes above and below the size
// where threads start, a long line, a volume; NaN cells are features.
TEST(MobImageDistanceTransformBuilder, ThreadsGiveTheSerialResultBitForBit)
{
    struct Case {
        int w, h, d;
        double density;
    };
    VeskCore::Random rng(23);
    const int before = omp_get_max_threads();
    for (const Case c : {Case{1000, 700, 1, 0.002}, Case{613, 509, 1, 0.3}, Case{300, 257, 1, 0.0},
                         Case{257, 300, 1, 1e-5}, Case{37, 23, 1, 0.05}, Case{70000, 1, 1, 1e-4},
                         Case{1, 40000, 1, 1e-4}, Case{61, 47, 29, 0.001}, Case{20, 3000, 2, 0.01}}) {
        const std::size_t n = std::size_t(c.w) * c.h * c.d;
        std::vector<float> input(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            // u steps through [0, 1) by millionths, so density 0.0 never yields a feature and 1e-5
            // gives about ten in a million cells.
            const double u = (rng.next() % 1000000) / 1e6;
            if (u < c.density)
                input[i] = (rng.next() % 50 == 0) ? std::nanf("") : 1.0f + float(rng.next() % 3);
        }
        std::vector<float> expected = input;
        serial::transform(expected.data(), std::size_t(c.w), std::size_t(c.h), std::size_t(c.d), 1.0f);
        for (int threads : {1, 2, 3, 8}) {
            omp_set_num_threads(threads);
            // Every thread count starts from the same untouched input, because the transform
            // overwrites its buffer.
            std::vector<float> got = input;
            MobImageDistanceTransformBuilder::build(got.data(), c.w, c.h, c.d, 1.0f);
            // Comparing bytes is stricter than comparing values: it would also tell 0.0 from -0.0.
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), n * sizeof(float)), 0)
                << c.w << "x" << c.h << "x" << c.d << " on " << threads << " threads";
        }
    }
    omp_set_num_threads(before);
}

// The image form (threshold at 0 and 255, transform, square roots of the
// values other than the undefined one) equals those steps done serially,
// also where source pixels and distances equal the undefined value.
TEST(MobImageDistanceTransformBuilder, ImageFormGivesTheSerialStepsBitForBit)
{
    VeskCore::Random rng(29);
    const int before = omp_get_max_threads();
    // -1 can never be a distance, 4 is also the squared distance of a cell two steps away, and 0
    // is also the value of every feature cell.
    for (const float undefined : {-1.0f, 4.0f, 0.0f})
        for (const int depth : {1, 3}) {
            const unsigned w = 503, h = 311;
            MobImage<float> img(w, h, unsigned(depth), 1, undefined);
            for (std::uint64_t i = 0; i < img.elementCount(); ++i) {
                const unsigned r = unsigned(rng.next() % 1000);
                img.mData[i] = r < 3 ? 1.0f : (r < 6 ? undefined : 0.25f);
            }
            std::vector<float> expected(img.mData, img.mData + img.elementCount());
            // Undefined pixels skip the thresholding but still enter the transform as plain
            // numbers. An undefined value of 4 lies above 0.5 and acts as a feature, while -1 and
            // 0 act as background.
            for (float& v : expected)
                v = v == undefined ? undefined : (v >= 0.5f ? 255.0f : 0.0f);
            serial::transform(expected.data(), w, h, std::size_t(depth), 0.5f);
            // The test sees squared distances, so with 4 as undefined value a cell two steps away
            // keeps 4 instead of becoming 2.
            for (float& v : expected)
                if (v != undefined)
                    v = std::sqrt(v);
            for (int threads : {1, 2, 8}) {
                omp_set_num_threads(threads);
                MobImage<float> got = MobImageDistanceTransformBuilder::build(img, 0.5f);
                ASSERT_EQ(got.elementCount(), expected.size());
                ASSERT_EQ(std::memcmp(got.mData, expected.data(), expected.size() * sizeof(float)), 0)
                    << "undefined " << undefined << ", depth " << depth << ", " << threads << " threads";
            }
        }
    omp_set_num_threads(before);
}

#ifdef VESK_HAVE_OPENCV
TEST(MobImageDistanceTransformBuilder, MatchesOpenCvExactTransform)
{
    const int w = 160, h = 120;
    MobImage<float> img = constantImage(w, h, 0.0f);
    VeskCore::Random rng(5);
    for (int i = 0; i < 60; ++i)
        img(rng.next() % w, rng.next() % h) = 1.0f;
    // A ring as well: curved fronts are where distance propagation by
    // neighbours goes wrong.
    for (int a = 0; a < 720; ++a) {
        // 720 steps of half a degree close the circle, finely enough for its radius of 45 pixels.
        const double t = a * 3.14159265358979 / 360;
        img(unsigned(80 + 45 * std::cos(t)), unsigned(60 + 45 * std::sin(t))) = 1.0f;
    }
    MobImage<float> ours = MobImageDistanceTransformBuilder::build(img, 0.5f);
    cv::Mat mask(h, w, CV_8U);
    // OpenCV measures the distance to the nearest zero pixel, so features must be 0 in the mask.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.at<unsigned char>(y, x) = img(x, y) >= 0.5f ? 0 : 255;
    cv::Mat ref;
    cv::distanceTransform(mask, ref, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            worst = std::max(worst, std::abs(double(ours(x, y)) - ref.at<float>(y, x)));
    // Both are exact; OpenCV takes the square roots in single precision.
    EXPECT_LT(worst, 1e-3);
}
#endif

TEST(MobImageWarperLUT, IdentityMapAndBorderRules)
{
    MobImage<float> src = randomImage(5, 4, 1, 2);
    MobImage<float> map(5, 4, 2, 1, -1.0f);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            // Slice 0 of the map holds the source x and slice 1 the source y of each destination
            // pixel.
            map(x, y, 0) = float(x);
            map(x, y, 1) = float(y);
        }
    MobImage<float> nearest = MobImageWarperLUT::warp(src, map, 5, 4, false);
    EXPECT_TRUE(sameElements(nearest, src));
    MobImage<float> linear = MobImageWarperLUT::warp(src, map, 5, 4, true);
    EXPECT_EQ(linear(2, 1, 0, 1), src(2, 1, 0, 1));
    // Bilinear sampling needs a right and a lower neighbour, so the last column and the last row
    // come out undefined even under the identity map, while nearest sampling keeps them.
    EXPECT_EQ(linear(4, 1, 0, 0), -1.0f);
    EXPECT_EQ(linear(1, 3, 0, 0), -1.0f);

    // Half a pixel left of the image, bilinear sampling still yields the value of column 0,
    // whereas nearest sampling treats the position as outside.
    map(0, 0, 0) = -0.5f;
    EXPECT_EQ(MobImageWarperLUT::warp(src, map, 5, 4, true)(0, 0, 0, 1), src(0, 0, 0, 1));
    EXPECT_EQ(MobImageWarperLUT::warp(src, map, 5, 4, false)(0, 0, 0, 1), -1.0f);

    LogCapture log;
    // A destination wider than the map is logged, but an image still comes back, undefined in the
    // column that the map does not cover.
    MobImage<float> small = MobImageWarperLUT::warp(src, map, 6, 4, false);
    EXPECT_TRUE(log.contains("invalid dimensions"));
    EXPECT_EQ(small(5, 0, 0, 0), -1.0f);
}

TEST(MobImageWarperLUT, BilinearValuesAndDeepMaps)
{
    MobImage<unsigned char> g(2, 2, 1, 1, 0);
    g(0, 0) = 250;
    g(1, 0) = 255;
    g(0, 1) = 250;
    g(1, 1) = 255;
    MobImage<float> map(1, 1, 2, 1, -1.0f);
    map(0, 0, 0) = 0.98f;
    map(0, 0, 1) = 0.0f;
    // 250 + 5 * 0.98 = 254.9 stored as 254.
    EXPECT_EQ(MobImageWarperLUT::warp(g, map, 1, 1, true)(0, 0), 254);

    MobImage<float> src = randomImage(4, 4, 3);
    MobImage<float> deep(2, 2, 6, 1, -1.0f);
    for (unsigned z = 0; z < 3; ++z)
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 2; ++x) {
                // Each source slice has its own pair of map slices, 2z and 2z + 1. Shifting x by z
                // makes a mixed-up pair visible: out(1, 1, 2) must come from column 3.
                deep(x, y, 2 * z) = float(x + z);
                deep(x, y, 2 * z + 1) = float(y);
            }
    MobImage<float> out = MobImageWarperLUT::warp(src, deep, 2, 2, false);
    for (unsigned z = 0; z < 3; ++z)
        EXPECT_EQ(out(1, 1, z), src(1 + z, 1, z));
}

TEST(MobImageWarperLUT, ResizeSamplesPixelCentresAndSharesOnSameSize)
{
    MobImage<float> src(4, 4, 1, 1, -1.0f);
    for (unsigned i = 0; i < 16; ++i)
        src.mData[i] = float(i);
    MobImage<float> same = MobImageWarperLUT::resize(src, 4, 4, true);
    // Equal sizes return the source buffer itself, so writing to the result would also change the
    // source.
    EXPECT_EQ(same.data(), src.data());
    MobImage<float> half = MobImageWarperLUT::resize(src, 2, 2, true);
    // Samples at (0.5, 0.5), (2.5, 0.5), (0.5, 2.5), (2.5, 2.5).
    EXPECT_FLOAT_EQ(half(0, 0), 2.5f);
    // Destination x = 1 lies at (1 + 0.5) * 2 - 0.5 = 2.5 in the source, halfway between pixels,
    // so the result is the mean of 2, 3, 6 and 7.
    EXPECT_FLOAT_EQ(half(1, 0), 4.5f);
    EXPECT_FLOAT_EQ(half(0, 1), 10.5f);
    EXPECT_FLOAT_EQ(half(1, 1), 12.5f);
}

TEST(MobImageWarper, HomographyWarps)
{
    MobImage<float> src = randomImage(6, 5, 2, 1);
    Eigen::MatrixXd id = Eigen::MatrixXd::Identity(3, 3);
    EXPECT_TRUE(sameElements(MobImageWarper::warpWithHomography(src, id, 6, 5, false, false), src));
    Eigen::MatrixXd shift = id;
    shift(0, 2) = 1.0; // destination x = source x + 1
    MobImage<float> out = MobImageWarper::warpWithHomography(src, shift, 6, 5, true, true);
    // The matrix leads from source to destination and is inverted for sampling. Column 0 would
    // need source x = -1 and is therefore undefined.
    EXPECT_EQ(out(0, 2, 1), -1.0f);
    EXPECT_FLOAT_EQ(out(3, 2, 1), src(2, 2, 1));
    // The map stores source positions: destination (3, 2) under a shift of 1 reads from (2, 2).
    MobImage<float> map = buildHomographyWarpMap(shift, 6, 5);
    EXPECT_FLOAT_EQ(map(3, 2, 0), 2.0f);
    EXPECT_FLOAT_EQ(map(3, 2, 1), 2.0f);

    LogCapture log;
    MobImageWarper::warpWithHomography(src, Eigen::MatrixXd::Identity(2, 2), 6, 5, false, false);
    EXPECT_TRUE(log.contains("invalid matrix dimensions"));
}

TEST(MobImageBlurrinessDetector, ConstantImageAndBrightPixel)
{
    MobImageBlurrinessDetector detector;
    MobImage<float> distance;
    // A constant image has no edges, so the measure is exactly 0 and the distance image holds the
    // root of the 1e9 cap.
    EXPECT_EQ(detector.compute(constantImage(64, 48, 0.3f), 100.0f, distance), 0.0f);
    EXPECT_NEAR(distance(10, 10), 31622.78f, 0.01f);

    MobImage<float> spot = constantImage(64, 48, 0.0f);
    spot(30, 20) = 255.0f;
    const float m = detector.compute(spot, 100.0f, distance);
    EXPECT_GT(m, 0.0f);
    // Edges are found right around the bright pixel, so the distance there is small but need not
    // be 0.
    EXPECT_LT(distance(30, 20), 2.0f);

    LogCapture log;
    detector.compute(constantImage(16, 16, 1.0f, 2), 100.0f, distance);
    EXPECT_TRUE(log.contains("image must have only one slice"));
}
