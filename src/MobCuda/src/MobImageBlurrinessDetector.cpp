#include "MobCuda/MobImageBlurrinessDetector.h"

#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageWarperLUT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

unsigned int MobImageBlurrinessDetector::kernelSize(double sigma) const
{
    const float c = std::ceil(static_cast<float>(sigma) * mKernelExtent);
    const int half = std::max(static_cast<int>(c), 1);
    return static_cast<unsigned int>(2 * half + 1);
}

MobImage<float> MobImageBlurrinessDetector::gaussianBlur(MobImage<float> image, double sigma, unsigned int size)
{
    return MobImageSymmetricConvolver::gaussianBlur(image, sigma, size);
}

void MobImageBlurrinessDetector::blurLevel(MobImage<float> image, MobImage<float>& blurred, int power)
{
    const double b = std::pow(2.0, static_cast<double>(mScaleExponent));
    const double a = b * 1.6;
    const double sigma = power == -1
                             ? std::sqrt((a / b) * (a / b) - static_cast<double>(mInitialBlur) * mInitialBlur)
                             : std::sqrt(1.0 - 1.0 / (b * b)) * a * std::pow(b, static_cast<double>(power));
    blurred = gaussianBlur(image, sigma, kernelSize(sigma));
}

MobImage<float> MobImageBlurrinessDetector::laplacian(MobImage<float> blurred, int power)
{
    const float k = std::pow(2.0f, mScaleExponent);
    const float s = k * 1.6f * std::pow(k, static_cast<float>(power));
    const float factor = s * s;
    const unsigned int w = blurred.mWidth, h = blurred.mHeight;
    MobImage<float> out(w, h, 1, 1, blurred.mUndefinedValue);
    if (!blurred.mData || blurred.mChannels != 1 || blurred.mDepth != 1 || w == 0 || h == 0) {
        std::fill(out.mData, out.mData + out.elementCount(), out.mUndefinedValue);
        return out;
    }
    // The 3 x 3 kernel of 1 with -8 in the centre, rows clamped at the
    // border, no-data samples left out of the sum and kept, then scaled: the
    // convolver's sum in its order, in one pass.
    const float u = blurred.mUndefinedValue;
    const float* in = blurred.mData;
    float* o = out.mData;
#pragma omp parallel for schedule(static)
    for (long long yy = 0; yy < static_cast<long long>(h); ++yy) {
        const unsigned int y = static_cast<unsigned int>(yy);
        const float* rows[3] = {in + static_cast<std::size_t>(y == 0 ? 0 : y - 1) * w,
                                in + static_cast<std::size_t>(y) * w,
                                in + static_cast<std::size_t>(y + 1 >= h ? h - 1 : y + 1) * w};
        float* line = o + static_cast<std::size_t>(y) * w;
        // Rows without no-data samples leave nothing out: their interior
        // takes the same sum without the tests.
        int missing = 0;
        for (const float* r : rows)
            for (unsigned int x = 0; x < w; ++x)
                missing |= r[x] == u;
        const bool complete = missing == 0;
        if (complete && w > 2) {
            const float* __restrict a = rows[0];
            const float* __restrict b = rows[1];
            const float* __restrict c = rows[2];
            float* __restrict result = line;
            for (unsigned int x = 1; x + 1 < w; ++x) {
                float sum = 0.0f;
                sum += a[x - 1];
                sum += a[x];
                sum += a[x + 1];
                sum += b[x - 1];
                sum += b[x] * -8.0f;
                sum += b[x + 1];
                sum += c[x - 1];
                sum += c[x];
                sum += c[x + 1];
                const float scaled = (sum + 0.0f) * factor;
                result[x] = sum == u ? u : scaled;
            }
        }
        for (unsigned int x = 0; x < w; ++x) {
            if (complete && x == 1 && w > 2)
                x = w - 1;
            if (rows[1][x] == u) {
                line[x] = u;
                continue;
            }
            const unsigned int xs[3] = {x == 0 ? 0 : x - 1, x, x + 1 >= w ? w - 1 : x + 1};
            float sum = 0.0f;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const float v = rows[j][xs[i]];
                    if (v != u)
                        sum += v * (j == 1 && i == 1 ? -8.0f : 1.0f);
                }
            line[x] = sum == u ? u : (sum + 0.0f) * factor;
        }
    }
    return out;
}

namespace {

// The bilinear resize to half the width and height. Even sides without
// no-data samples sample every output pixel at (2x + 0.5, 2y + 0.5), the
// mean of a 2 x 2 block: that blend of the warper in its order, without its
// look-up map; other images go through the warper.
MobImage<float> halfSize(const MobImage<float>& source)
{
    const unsigned int w = source.mWidth, h = source.mHeight;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    int missing = 0;
    if (source.mData)
        for (std::size_t i = 0; i < count; ++i)
            missing |= source.mData[i] == source.mUndefinedValue;
    if (!source.mData || source.mChannels != 1 || source.mDepth != 1 || w < 2 || h < 2 || w % 2 || h % 2 || missing)
        return MobImageWarperLUT::resize(source, w / 2, h / 2, true);
    const unsigned int ow = w / 2, oh = h / 2;
    MobImage<float> out(ow, oh, 1, 1, source.mUndefinedValue);
    const float f = 0.5f;
#pragma omp parallel for schedule(static)
    for (long long yy = 0; yy < static_cast<long long>(oh); ++yy) {
        const std::size_t y = static_cast<std::size_t>(yy);
        const float* top = source.mData + 2 * y * w;
        const float* bottom = top + w;
        float* line = out.mData + y * ow;
        for (unsigned int x = 0; x < ow; ++x) {
            const float a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            line[x] = a + (b - a) * f + (c - a) * f + (a + d - b - c) * f * f;
        }
    }
    return out;
}

} // namespace

void MobImageBlurrinessDetector::buildPyramid(MobImage<float> image, MobImage<float> laplacians[],
                                              MobImage<float> blurred[], int levels)
{
    if (levels <= 0)
        return;
    const double k = std::pow(2.0, static_cast<double>(mScaleExponent));
    blurLevel(image, blurred[0], -1);
    laplacians[0] = laplacian(blurred[0], -1);
    for (int l = 1; l < levels; ++l) {
        MobImage<float> down = halfSize(blurred[l - 1]);
        const double sigma = std::sqrt(1.0 - 1.0 / (k * k)) * k * 1.6;
        blurred[l] = gaussianBlur(down, sigma, kernelSize(sigma));
        laplacians[l] = laplacian(blurred[l], 0);
    }
}

bool MobImageBlurrinessDetector::isExtremum(const MobImage<float>& lap, unsigned int x, unsigned int y,
                                            Extremum& kind) const
{
    kind = None;
    if (x == 0 || y == 0 || x + 1 >= lap.mWidth || y + 1 >= lap.mHeight)
        return false;
    const float g = lap.mData[lap.index(x, y, 0, 0)];
    const float t = 0.8f * mExtremumThreshold;
    bool greater = true, smaller = true;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const float n = lap.mData[lap.index(x + dx, y + dy, 0, 0)];
            greater = greater && g > n;
            smaller = smaller && g < n;
        }
    if (g >= t && greater)
        kind = Maximum;
    else if (g <= -t && smaller)
        kind = Minimum;
    return kind != None;
}

float MobImageBlurrinessDetector::detect(MobImage<float> image)
{
    return score(image, nullptr);
}

float MobImageBlurrinessDetector::detect(MobImage<float> image, float distanceThreshold,
                                         MobImage<float>& distanceImage)
{
    MobImage<float> accumulator(image.mWidth, image.mHeight, 1, 1, -1.0f);
    std::fill(accumulator.mData, accumulator.mData + accumulator.elementCount(), 0.0f);
    const float measure = score(image, &accumulator);
    distanceImage = MobImageDistanceTransformBuilder::build(accumulator, distanceThreshold);
    return measure;
}

float MobImageBlurrinessDetector::score(MobImage<float> image, MobImage<float>* accumulator)
{
    VESK_ASSERT(image.mChannels == 1, "image must have only one channel");
    VESK_ASSERT(image.mDepth == 1, "image must have only one slice");
    MobImage<float> laplacians[3], blurred[3];
    buildPyramid(image, laplacians, blurred, 3);
    std::uint64_t n = 0;
    for (const auto& l : laplacians)
        n += static_cast<std::uint64_t>(l.mWidth) * l.mHeight;
    float measure = 0.0f;
    const float t = 0.8f * mExtremumThreshold;
    for (int i = 0; i < 3; ++i) {
        const MobImage<float>& lap = laplacians[i];
        const unsigned int w = lap.mWidth;
        // Per column of a row: the largest and smallest of the three
        // samples above and of the three below; a pixel whose neighbours'
        // largest is not below it is no maximum (and alike for minima), so
        // only the rest take the exact test.
        // Each row's spreads are made once and kept for the three rows
        // that use them.
        std::vector<float> spreadMax(3 * static_cast<std::size_t>(w)), spreadMin(3 * static_cast<std::size_t>(w));
        std::vector<std::uint8_t> candidate(static_cast<std::size_t>(w) + 8, 0);
        const auto spread = [&](unsigned int r) {
            const float* line = lap.mData + static_cast<std::size_t>(r) * w;
            float* mx = spreadMax.data() + static_cast<std::size_t>(r % 3) * w;
            float* mn = spreadMin.data() + static_cast<std::size_t>(r % 3) * w;
            for (unsigned int x = 1; x + 1 < w; ++x) {
                const float a = line[x - 1], b = line[x], c = line[x + 1];
                const float ab = a > b ? a : b, abn = a < b ? a : b;
                mx[x] = ab > c ? ab : c;
                mn[x] = abn < c ? abn : c;
            }
        };
        if (lap.mHeight >= 3 && w >= 3)
            spread(0);
        for (unsigned int y = 1; y + 1 < lap.mHeight && w >= 3; ++y) {
            const float* above = lap.mData + static_cast<std::size_t>(y - 1) * w;
            const float* row = above + w;
            const float* below = row + w;
            spread(y + 1);
            const float* upMax = spreadMax.data() + static_cast<std::size_t>((y - 1) % 3) * w;
            const float* upMin = spreadMin.data() + static_cast<std::size_t>((y - 1) % 3) * w;
            const float* downMax = spreadMax.data() + static_cast<std::size_t>((y + 1) % 3) * w;
            const float* downMin = spreadMin.data() + static_cast<std::size_t>((y + 1) % 3) * w;
            std::uint8_t* flag = candidate.data();
            // Branch-free over the row, so that it vectorises.
            for (unsigned int x = 1; x + 1 < w; ++x) {
                const float v = row[x];
                const float sideMax = row[x - 1] > row[x + 1] ? row[x - 1] : row[x + 1];
                const float sideMin = row[x - 1] < row[x + 1] ? row[x - 1] : row[x + 1];
                const float mx = upMax[x] > downMax[x] ? upMax[x] : downMax[x];
                const float mn = upMin[x] < downMin[x] ? upMin[x] : downMin[x];
                flag[x] = static_cast<std::uint8_t>(((v >= t) & (v > mx) & (v > sideMax)) |
                                                    ((v <= -t) & (v < mn) & (v < sideMin)));
            }
            for (unsigned int x = 1; x + 1 < w; ++x) {
                // Eight flags at a time while none is set.
                std::uint64_t eight;
                while (x + 9 < w && (std::memcpy(&eight, flag + x, 8), eight == 0))
                    x += 8;
                if (!flag[x])
                    continue;
                const float v = row[x];
                // isExtremum's test (a comparison with NaN fails).
                bool extremum = false;
                if (v >= t)
                    extremum = v > above[x - 1] && v > above[x] && v > above[x + 1] && v > row[x - 1] &&
                               v > row[x + 1] && v > below[x - 1] && v > below[x] && v > below[x + 1];
                else if (v <= -t)
                    extremum = v < above[x - 1] && v < above[x] && v < above[x + 1] && v < row[x - 1] &&
                               v < row[x + 1] && v < below[x - 1] && v < below[x] && v < below[x + 1];
                if (!extremum)
                    continue;
                const float g = std::fabs(v);
                const unsigned int ax = x << i, ay = y << i;
                if (accumulator && ax < accumulator->mWidth && ay < accumulator->mHeight)
                    accumulator->mData[accumulator->index(ax, ay, 0, 0)] += g;
                measure += g / static_cast<float>(n);
            }
        }
    }
    return measure;
}
