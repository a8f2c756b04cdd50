#include "Video/SpectralSharpness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <CImg.h>

#include "VeskCore/Assert.h"

SpectralSharpness::SpectralSharpness(int size, int radiusPercent) : mSize(size), mLog2(0)
{
    VESK_THROW_CHECK(size >= 2 && (size & (size - 1)) == 0, "Spectrum size %d is not a power of two", size);
    VESK_THROW_CHECK(radiusPercent >= 0 && radiusPercent <= 100, "Disc radius %d%% out of range", radiusPercent);
    while ((1 << mLog2) < size)
        ++mLog2;
    const int n = size;
    const int half = n / 2;

    // The disc, drawn on the shifted spectrum (zero frequency at (S/2, S/2)).
    cimg_library::CImg<unsigned char> disc(n, n, 1, 1, 1);
    const unsigned char zero = 0;
    disc.draw_circle(half, half, radiusPercent * (n / 100), &zero, 1.0f);
    // The transform leaves frequency (u, v) (u along x) at u * S + v.
    mKeep.resize(std::size_t(n) * n);
    for (int u = 0; u < n; ++u)
        for (int v = 0; v < n; ++v)
            mKeep[std::size_t(u) * n + v] = disc((u + half) % n, (v + half) % n);

    mCos.resize(half);
    mSin.resize(half);
    for (int k = 0; k < half; ++k) {
        const double angle = -2.0 * M_PI * k / n;
        mCos[k] = float(std::cos(angle));
        mSin[k] = float(std::sin(angle));
    }
    mReverse.resize(n);
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int b = 0; b < mLog2; ++b)
            r |= ((i >> b) & 1) << (mLog2 - 1 - b);
        mReverse[i] = r;
    }
    mSamples.resize(std::size_t(3) * n * n);
    mRe.resize(std::size_t(n) * n);
    mIm.resize(std::size_t(n) * n);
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

// In-place radix-2 transforms of every row of the S x S arrays.
void SpectralSharpness::fftRows(float* re, float* im)
{
    const int n = mSize;
    for (int row = 0; row < n; ++row) {
        float* xr = re + std::size_t(row) * n;
        float* xi = im + std::size_t(row) * n;
        for (int i = 0; i < n; ++i) {
            const int j = mReverse[i];
            if (j > i) {
                std::swap(xr[i], xr[j]);
                std::swap(xi[i], xi[j]);
            }
        }
        for (int len = 2; len <= n; len <<= 1) {
            const int halfLen = len >> 1;
            const int step = n / len;
            for (int start = 0; start < n; start += len) {
                for (int k = 0; k < halfLen; ++k) {
                    const float wr = mCos[k * step], wi = mSin[k * step];
                    const int a = start + k, b = a + halfLen;
                    const float tr = xr[b] * wr - xi[b] * wi;
                    const float ti = xr[b] * wi + xi[b] * wr;
                    xr[b] = xr[a] - tr;
                    xi[b] = xi[a] - ti;
                    xr[a] += tr;
                    xi[a] += ti;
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

float SpectralSharpness::scoreSamples()
{
    const int n = mSize;
    const std::size_t plane = std::size_t(n) * n;
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    // Each channel's log magnitudes replace its samples, at u * S + v.
    for (int c = 0; c < 3; ++c) {
        float* samples = mSamples.data() + c * plane;
        std::copy(samples, samples + plane, mRe.begin());
        std::fill(mIm.begin(), mIm.end(), 0.0f);
        fftRows(mRe.data(), mIm.data());
        transpose(mRe.data(), n);
        transpose(mIm.data(), n);
        fftRows(mRe.data(), mIm.data());
        for (std::size_t i = 0; i < plane; ++i) {
            const float value = std::log(std::sqrt(mRe[i] * mRe[i] + mIm[i] * mIm[i]) + 1.0f);
            samples[i] = value;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    if (!(high > low))
        return 0.0f; // a constant spectrum stretches to 0
    const float scale = 255.0f / (high - low);
    const float* red = mSamples.data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < plane; ++i)
        if (mKeep[i])
            sum += unsigned((red[i] - low) * scale);
    return float(double(sum) / double(plane));
}
