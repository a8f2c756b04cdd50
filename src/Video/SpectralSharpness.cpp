/*
 * Rates the sharpness of a picture by the strength of its red channel's spectrum outside a central
 * disc. The public scoring functions resample the picture to S x S floats in three planes of
 * mSamples; scoreSamples() then transforms them with fft2d(), finds the magnitude range over all
 * three channels and averages the stretched red magnitudes that mKeep lets through. The
 * constructor prepares the tables that the transforms and the mask read. The working arrays are
 * members, so one object can serve one call at a time.
 */
#include "Video/SpectralSharpness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <CImg.h>

#include "VeskCore/Assert.h"

SpectralSharpness::SpectralSharpness(int size, int radiusPercent) : mSize(size), mLog2(0)
{
    // A power of two has a single bit set, so size & (size - 1) is 0: 256 & 255 gives 0, 96 & 95
    // gives 64. The radix-2 transform needs it.
    VESK_THROW_CHECK(size >= 2 && (size & (size - 1)) == 0, "Spectrum size %d is not a power of two", size);
    VESK_THROW_CHECK(radiusPercent >= 0 && radiusPercent <= 100, "Disc radius %d%% out of range", radiusPercent);
    while ((1 << mLog2) < size)
        ++mLog2;
    const int n = size;
    const int half = n / 2;

    // The disc, drawn on the shifted spectrum (zero frequency at (S/2, S/2)).
    cimg_library::CImg<unsigned char> disc(n, n, 1, 1, 1);
    const unsigned char zero = 0;
    // Zeros inside the disc drop the low frequencies. The integer division comes first: size 256
    // and 10 percent give a radius of 10 * 2 = 20.
    disc.draw_circle(half, half, radiusPercent * (n / 100), &zero, 1.0f);
    // The transform leaves frequency (u, v) (u along x) at u * S + v.
    mKeep.resize(std::size_t(n) * n);
    // Adding half maps a frequency to its place on the shifted spectrum: with S = 8, u = 0 looks
    // at the centre column 4, and u = 7, which is frequency -1, at column 3.
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v)
            mKeep[std::size_t(u) * n + v] = disc((u + half) % n, (v + half) % n);

    mCos.resize(half);
    mSin.resize(half);
    // Factors exp(-2 pi i k / S) for half a turn, which is as far as the longest butterfly
    // reaches.
    for (int k = 0; k < half; ++k) {
        const double angle = -2.0 * M_PI * k / n;
        mCos[k] = float(std::cos(angle));
        mSin[k] = float(std::sin(angle));
    }
    mReverse.resize(n);
    // The index with its bits in opposite order: for S = 8, 1 (001) becomes 4 (100) and 6 (110)
    // becomes 3 (011).
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int b = 0; b < mLog2; ++b)
            r |= ((i >> b) & 1) << (mLog2 - 1 - b);
        mReverse[i] = r;
    }
    mSamples.resize(std::size_t(3) * n * n);
    mRe.resize(std::size_t(2) * n * n);
    mIm.resize(std::size_t(2) * n * n);
    mSourceX.resize(n);
    mSourceY.resize(n);
}

float SpectralSharpness::score(const cimg_library::CImg<unsigned char>& frame)
{
    const int n = mSize;
    const int w = frame.width(), h = frame.height();
    VESK_THROW_CHECK(w > 0 && h > 0 && frame.spectrum() >= 3, "Frame of %d x %d x %d", w, h, frame.spectrum());
    for (int c = 0; c < 3; ++c) {
        float* out = mSamples.data() + std::size_t(c) * n * n;
        for (int y = 0; y < n; ++y) {
            // Nearest sample without smoothing, multiplied in 64 bits so that the product cannot
            // overflow: for h = 1080 and S = 256, y = 1 reads row 4 and y = 255 row 1075.
            const int sy = int(std::int64_t(y) * h / n);
            for (int x = 0; x < n; ++x)
                out[y * n + x] = frame(int(std::int64_t(x) * w / n), sy, 0, c);
        }
    }
    return scoreSamples();
}

float SpectralSharpness::score(const std::uint8_t* rgb, int lineSize, int width, int height)
{
    const int n = mSize;
    VESK_THROW_CHECK(width > 0 && height > 0, "Frame of %d x %d", width, height);
    for (int i = 0; i < n; ++i) {
        mSourceX[i] = int(std::int64_t(i) * width / n) * 3;
        mSourceY[i] = int(std::int64_t(i) * height / n);
    }
    float* r = mSamples.data();
    float* g = r + std::size_t(n) * n;
    float* b = g + std::size_t(n) * n;
    for (int y = 0; y < n; ++y) {
        const std::uint8_t* row = rgb + std::size_t(mSourceY[y]) * lineSize;
        for (int x = 0; x < n; ++x) {
            const std::uint8_t* p = row + mSourceX[x];
            r[y * n + x] = p[0];
            g[y * n + x] = p[1];
            b[y * n + x] = p[2];
        }
    }
    return scoreSamples();
}

float SpectralSharpness::scoreYuv420(const std::uint8_t* const planes[3], const int lineSizes[3], int width,
                                     int height, bool fullRange)
{
    const int n = mSize;
    VESK_THROW_CHECK(width > 0 && height > 0, "Frame of %d x %d", width, height);
    // Limited-range video holds luma in 16 to 235 and chroma in 16 to 240; these factors stretch
    // both to full range, so luma 235 gives (235 - 16) * 255 / 219 = 255.
    const float scale = fullRange ? 1.0f : 255.0f / 219.0f;
    const float offset = fullRange ? 0.0f : 16.0f;
    const float chroma = fullRange ? 1.0f : 255.0f / 224.0f;
    const float rv = 1.402f * chroma, gu = -0.344136f * chroma, gv = -0.714136f * chroma, bu = 1.772f * chroma;
    for (int i = 0; i < n; ++i) {
        mSourceX[i] = int(std::int64_t(i) * width / n);
        mSourceY[i] = int(std::int64_t(i) * height / n);
    }
    float* r = mSamples.data();
    float* g = r + std::size_t(n) * n;
    float* b = g + std::size_t(n) * n;
    // Rounds to whole values, as an 8-bit picture would hold. Limiting comes first, so 255 plus
    // 0.5 still floors to 255.
    auto clamp = [](float v) { return std::floor(std::min(255.0f, std::max(0.0f, v)) + 0.5f); };
    for (int y = 0; y < n; ++y) {
        const int sy = mSourceY[y];
        const std::uint8_t* luma = planes[0] + std::size_t(sy) * lineSizes[0];
        // One chroma sample covers 2 x 2 pixels, hence the halved row and column: luma row 7 reads
        // chroma row 3.
        const std::uint8_t* cb = planes[1] + std::size_t(sy / 2) * lineSizes[1];
        const std::uint8_t* cr = planes[2] + std::size_t(sy / 2) * lineSizes[2];
        for (int x = 0; x < n; ++x) {
            const int sx = mSourceX[x];
            const float yy = (float(luma[sx]) - offset) * scale;
            const float u = float(cb[sx / 2]) - 128.0f, v = float(cr[sx / 2]) - 128.0f;
            r[y * n + x] = clamp(yy + rv * v);
            g[y * n + x] = clamp(yy + gu * u + gv * v);
            b[y * n + x] = clamp(yy + bu * u);
        }
    }
    return scoreSamples();
}

// In-place radix-2 transforms of every column of the S x S arrays: each
// butterfly combines two whole rows, element by element.
void SpectralSharpness::fftColumns(float* re, float* im)
{
    const int n = mSize;
    for (int i = 0; i < n; ++i) {
        const int j = mReverse[i];
        // Each pair is swapped once; without the test the second visit would swap it back.
        if (j > i) {
            std::swap_ranges(re + std::size_t(i) * n, re + std::size_t(i + 1) * n, re + std::size_t(j) * n);
            std::swap_ranges(im + std::size_t(i) * n, im + std::size_t(i + 1) * n, im + std::size_t(j) * n);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const int halfLen = len >> 1;
        // The table is made for length S, so shorter butterflies stride through it: S = 8 and len
        // = 4 use entries 0 and 2.
        const int step = n / len;
        for (int start = 0; start < n; start += len) {
            for (int k = 0; k < halfLen; ++k) {
                const float wr = mCos[k * step], wi = mSin[k * step];
                float* __restrict ar = re + std::size_t(start + k) * n;
                float* __restrict ai = im + std::size_t(start + k) * n;
                float* __restrict br = re + std::size_t(start + k + halfLen) * n;
                float* __restrict bi = im + std::size_t(start + k + halfLen) * n;
                for (int x = 0; x < n; ++x) {
                    const float tr = br[x] * wr - bi[x] * wi;
                    const float ti = br[x] * wi + bi[x] * wr;
                    br[x] = ar[x] - tr;
                    bi[x] = ai[x] - ti;
                    ar[x] += tr;
                    ai[x] += ti;
                }
            }
        }
    }
}

void SpectralSharpness::transpose(float* data, int n)
{
    for (int y = 0; y < n; ++y)
        for (int x = y + 1; x < n; ++x)
            std::swap(data[std::size_t(y) * n + x], data[std::size_t(x) * n + y]);
}

// Along y, then along x: the result at u * S + v.
void SpectralSharpness::fft2d(float* re, float* im)
{
    fftColumns(re, im);
    // Turns x into the row index so that the second pass can again work on whole rows. The result
    // is not turned back, as mKeep has the same layout.
    transpose(re, mSize);
    transpose(im, mSize);
    fftColumns(re, im);
}

float SpectralSharpness::scoreSamples()
{
    const int n = mSize;
    const std::size_t plane = std::size_t(n) * n;
    const float* red = mSamples.data();
    const float* green = red + plane;
    const float* blue = green + plane;
    // Red and green in one complex transform (red real, green imaginary),
    // blue in another. Z = R + iG gives R(k) = (Z(k) + Z*(-k)) / 2
    // and G(k) = (Z(k) - Z*(-k)) / 2i.
    float* zr = mRe.data();
    float* zi = mIm.data();
    float* br = mRe.data() + plane;
    float* bi = mIm.data() + plane;
    std::copy(red, red + plane, zr);
    std::copy(green, green + plane, zi);
    auto blueRange = [&] {
        std::copy(blue, blue + plane, br);
        std::fill(bi, bi + plane, 0.0f);
        fft2d(br, bi);
        float low = std::numeric_limits<float>::max(), high = 0.0f;
        for (std::size_t i = 0; i < plane; ++i) {
            const float m = br[i] * br[i] + bi[i] * bi[i];
            low = std::min(low, m);
            high = std::max(high, m);
        }
        return std::make_pair(low, high);
    };
    fft2d(zr, zi);
    // Squared magnitudes: the log stretch is monotonic, so the range is
    // found on them and only red needs its logarithms.
    float* redMagnitude = mSamples.data();
    float low = std::numeric_limits<float>::max(), high = 0.0f;
    for (int u = 0; u < n; ++u) {
        // Index of the negated frequency: 0 stays 0, and for S = 8, 3 pairs with 5.
        const int mu = (n - u) % n;
        for (int v = 0; v < n; ++v) {
            const std::size_t k = std::size_t(u) * n + v;
            const std::size_t m = std::size_t(mu) * n + (n - v) % n;
            const float sumR = zr[k] + zr[m], sumI = zi[k] - zi[m];
            const float difR = zr[k] - zr[m], difI = zi[k] + zi[m];
            const float r2 = 0.25f * (sumR * sumR + sumI * sumI);
            const float g2 = 0.25f * (difR * difR + difI * difI);
            // Overwrites the red samples, already copied to zr. The blue plane lies further on and
            // is still intact for blueRange().
            redMagnitude[k] = r2;
            const float least = r2 < g2 ? r2 : g2, most = r2 < g2 ? g2 : r2;
            low = least < low ? least : low;
            high = most > high ? most : high;
        }
    }
    const std::pair<float, float> b = blueRange();
    low = std::min(low, b.first);
    high = std::max(high, b.second);
    const float logLow = std::log(std::sqrt(low) + 1.0f);
    const float logHigh = std::log(std::sqrt(high) + 1.0f);
    // Also keeps a zero range out of the division below: an all-black picture has every magnitude
    // 0.
    if (!(logHigh > logLow))
        return 0.0f; // a constant spectrum stretches to 0
    const float scale = 255.0f / (logHigh - logLow);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < plane; ++i)
        if (mKeep[i])
            sum += unsigned((std::log(std::sqrt(redMagnitude[i]) + 1.0f) - logLow) * scale);
    // Divided by all S * S cells, masked ones included, so the disc size affects the score: a sum
    // of 655360 at S = 256 gives 10.
    return float(double(sum) / double(plane));
}
