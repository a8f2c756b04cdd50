/*
 * Turns one keypoint record into up to four orientations, each with a 128-value descriptor and a
 * label, from the Gaussian levels of its octave. The run method reads position, sigma and level
 * from the record, finds the peaks of a gradient direction histogram, stores them, and then
 * describes the neighbourhood once per peak. Both stages measure gradients with 3 x 3 kernels from
 * one table with an entry per degree: the histogram uses fixed directions, the descriptor
 * directions turned by the orientation. Results go back into the record.
 */
#include "DozuViD/MultiMatch/Vivov/VivovInPlaceEdgeDescriptorWorker.h"

#include <algorithm>
#include <cmath>

#include "DozuViD/MultiMatch/LogLine.h"
#include "VeskCore/Math/MathUtils.h"

namespace DozuViD {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kQuartersPerRadian = static_cast<float>(2.0 / kPi);

// The cosines and sines of the eight gradient directions k pi / 4, turned by
// pi when the response is negative, as floats.
struct DirectionTable {
    float cosine[4][2], sine[4][2];
    DirectionTable()
    {
        for (int k = 0; k < 4; ++k)
            for (int turned = 0; turned < 2; ++turned) {
                const double a = k * kPi / 4 + (turned ? kPi : 0.0);
                cosine[k][turned] = static_cast<float>(std::cos(a));
                sine[k][turned] = static_cast<float>(std::sin(a));
            }
    }
};
const DirectionTable directions;

// Rounds an angle in radians to the nearest whole degree, the table's index. One subtraction is
// enough for an orientation of up to a full turn plus 135 degrees. The final remainder folds 360
// to 0, so 359.7 degrees gives kernel 0.
int kernelIndex(double angle)
{
    if (angle > kTwoPi)
        angle -= kTwoPi;
    return (360 + static_cast<int>(angle * 360.0 / kTwoPi + 0.5)) % 360;
}

// Kernel `index` of the table, held by the caller for one keypoint.
void copyKernel(const MobImage<float>& table, int index, float* kernel)
{
    std::copy_n(table.mData + static_cast<std::size_t>(index) * 9, 9, kernel);
}

// A 3 x 3 kernel correlated with the neighbourhood of column c in the rows
// above, at and below the pixel, row by row.
inline float rampResponse(const float* k, const float* above, const float* middle, const float* below, int c)
{
    // Reads one pixel to each side, so c must lie in 1 to w - 2 and the rows above and below must
    // exist; the callers clip their ranges to that.
    float sum = k[0] * above[c - 1] + k[1] * above[c] + k[2] * above[c + 1];
    sum += k[3] * middle[c - 1] + k[4] * middle[c] + k[5] * middle[c + 1];
    sum += k[6] * below[c - 1] + k[7] * below[c] + k[8] * below[c + 1];
    return sum;
}

} // namespace

VivovInPlaceEdgeDescriptorWorker::VivovInPlaceEdgeDescriptorWorker(const MobImage<float>& stack,
                                                                   const MobImage<float>& kernels,
                                                                   VivovKeypoint* record, int matchingBreakup,
                                                                   int firstLevel)
    : mStack(stack), mKernels(kernels), mRecord(record), mMatchingBreakup(matchingBreakup), mFirstLevel(firstLevel)
{
    setAutoDelete(true);
}

// Writes up to maxCount angles in radians, highest peak first, and returns their number. A level
// outside the stack, a centre on the image border or a flat neighbourhood gives 0.
int VivovInPlaceEdgeDescriptorWorker::computeOrientations(float x, float y, float sigma, int level, float* angles,
                                                          int maxCount) const
{
    const unsigned int w = mStack.mWidth, h = mStack.mHeight;
    if (level < 0 || static_cast<unsigned int>(level) >= mStack.mDepth || w < 3 || h < 3)
        return 0;
    const float* plane = mStack.mData + static_cast<std::size_t>(level) * w * h;
    // The Gaussian weight is 1.5 sigma wide and cut at three times that: sigma 2 gives s = 3 and R
    // = 9.
    const float s = 1.5f * sigma;
    int R = static_cast<int>(std::floor(3.0f * s));
    if (R < 1)
        R = 1;
    const int xi = static_cast<int>(x > 0 ? std::floor(x + 0.5f) : std::ceil(x - 0.5f));
    const int yi = static_cast<int>(y > 0 ? std::floor(y + 0.5f) : std::ceil(y - 0.5f));
    if (xi < 1 || xi > static_cast<int>(w) - 2 || yi < 1 || yi > static_cast<int>(h) - 2)
        return 0;
    const int c0 = std::max(xi - R, 1), c1 = std::min(xi + R, static_cast<int>(w) - 2);
    const int r0 = std::max(yi - R, 1), r1 = std::min(yi + R, static_cast<int>(h) - 2);
    float kernels[4][9];
    // Kernels 0, 45, 90 and 135, fixed to the image axes because no orientation is known yet.
    for (int k = 0; k < 4; ++k)
        copyKernel(mKernels, static_cast<int>(360.0 * (k * kPi / 4) / kTwoPi + 0.5), kernels[k]);
    float hist[36] = {0};
    // The extra 0.6 lets the rim pixels in: for R = 9 and a centre on a whole pixel, offset (9, 0)
    // with 81 passes against 81.6, while (9, 1) with 82 does not.
    const float radius2 = static_cast<float>(R * R) + 0.6f;
    for (int r = r0; r <= r1; ++r) {
        const float* above = plane + static_cast<std::size_t>(r - 1) * w;
        const float* middle = above + w;
        const float* below = middle + w;
        for (int c = c0; c <= c1; ++c) {
            const float dxf = static_cast<float>(c) - x, dyf = static_cast<float>(r) - y;
            const float d2 = dxf * dxf + dyf * dyf;
            if (!(d2 < radius2))
                continue;
            float K = 0, Cs = 0, Sn = 0;
            // A negative response counts as a positive one in the opposite direction. K adds up
            // the magnitudes of all four and becomes the vote's weight; Cs and Sn only give its
            // direction.
            for (int k = 0; k < 4; ++k) {
                const float v = rampResponse(kernels[k], above, middle, below, c);
                const int turned = v < 0 ? 1 : 0;
                const float m = std::fabs(v);
                K += m;
                Cs += directions.cosine[k][turned] * m;
                Sn += directions.sine[k][turned] * m;
            }
            if (K == 0)
                continue;
            // pi + atan2(Sn, Cs), the angle of the opposite direction.
            const float dir = VeskCore::Math::fastAtan2(-Sn, -Cs);
            const float g = VeskCore::Math::fasterExp(d2 / (-2.0f * s * s));
            const float b = dir * 36.0f / static_cast<float>(kTwoPi);
            // Bin centres lie at half numbers, and a vote is shared between the two nearest. For b
            // = 10.2, u is 9 and f is 0.7, so bin 9 gets 0.3 and bin 10 gets 0.7. The double
            // remainder below folds negative bins, for instance -3 to 33.
            const float u = std::floor(b - 0.5f);
            const float f = b - u - 0.5f;
            const int ui = static_cast<int>(u);
            hist[((ui % 36) + 36) % 36] += (1 - f) * K * g;
            hist[(((ui + 1) % 36) + 36) % 36] += f * K * g;
        }
    }
    // Six circular passes of a three-bin mean smooth the histogram. Each reads from a copy, since
    // a bin already replaced would otherwise leak into its neighbour.
    for (int pass = 0; pass < 6; ++pass) {
        float previous[36];
        std::copy(hist, hist + 36, previous);
        for (int j = 0; j < 36; ++j)
            hist[j] = (previous[(j + 35) % 36] + previous[j] + previous[(j + 1) % 36]) / 3.0f;
    }
    const float max = *std::max_element(hist, hist + 36);
    struct Peak {
        float angle, height;
    };
    Peak peaks[4];
    int count = 0;
    const int limit = std::min(std::max(maxCount, 0), 4);
    for (int j = 0; j < 36; ++j) {
        const float left = hist[(j + 35) % 36], right = hist[(j + 1) % 36], v = hist[j];
        // A peak must exceed 80 percent of the maximum and be strictly above both neighbours. An
        // all-zero histogram therefore has none, and the divisor below is always negative.
        if (!(static_cast<double>(v) > 0.8 * static_cast<double>(max)) || !(v > left) || !(v > right))
            continue;
        // Vertex of the parabola through three bins, within half a bin of the middle. Heights 4,
        // 10, 8 give o = 0.25; for j = 9 the angle is 9.75 bins, or 97.5 degrees.
        const float o = -0.5f * (right - left) / (right + left - 2 * v);
        const Peak peak{static_cast<float>(kTwoPi * (j + o + 0.5) / 36.0), v};
        // Insertion in falling order of height. Equal peaks keep their bin order, and when the
        // list is full the lowest one drops out.
        int at = 0;
        while (at < count && !(peak.height > peaks[at].height))
            ++at;
        if (at >= limit)
            continue;
        for (int k = std::min(count, limit - 1); k > at; --k)
            peaks[k] = peaks[k - 1];
        peaks[at] = peak;
        count = std::min(count + 1, limit);
    }
    for (int i = 0; i < count; ++i)
        angles[i] = peaks[i].angle;
    return count;
}

// The layout is 8 directions x 4 rings x 4 sectors, at channel * 16 + ring * 4 + sector. The early
// returns leave descriptor and label untouched, so the caller has to preset both.
void VivovInPlaceEdgeDescriptorWorker::computeDescriptor(float* descriptor, unsigned char& label, float x, float y,
                                                         float sigma, float t, int level) const
{
    const unsigned int w = mStack.mWidth, h = mStack.mHeight;
    if (level < 0 || static_cast<unsigned int>(level) >= mStack.mDepth)
        return;
    const float* plane = mStack.mData + static_cast<std::size_t>(level) * w * h;
    // The patch reaches 7.5 sigma, rounded, and A is the width of one ring in pixels: sigma 2
    // gives m = 15 and A = 3.33.
    const int m = static_cast<int>(std::floor(static_cast<double>(sigma * 3.0f) * 2.5 + 0.5));
    const double A = m / 4.5;
    if (x < 0 || x >= static_cast<float>(w) || y < 0 || y >= static_cast<float>(h) - 1)
        return;
    std::fill(descriptor, descriptor + 128, 0.0f);
    int kernels[4];
    for (int k = 0; k < 4; ++k)
        kernels[k] = kernelIndex(t + k * kPi / 4);
    const int xi = static_cast<int>(x + 0.5f), yi = static_cast<int>(y + 0.5f);
    const int c0 = std::max(xi - m, 1), c1 = std::min(xi + m, static_cast<int>(w) - 2);
    const int r0 = std::max(yi - m, 1), r1 = std::min(yi + m, static_cast<int>(h) - 2);
    const float st = static_cast<float>(std::sin(t)), ct = static_cast<float>(std::cos(t));
    const float inverseA = static_cast<float>(1.0 / A);
    float k[4][9];
    for (int j = 0; j < 4; ++j)
        copyKernel(mKernels, kernels[j], k[j]);
    for (int r = r0; r <= r1; ++r) {
        const float* above = plane + static_cast<std::size_t>(r - 1) * w;
        const float* middle = above + w;
        const float* below = middle + w;
        const float dy = static_cast<float>(r) - y;
        for (int c = c0; c <= c1; ++c) {
            const float dx = static_cast<float>(c) - x;
            const float rho = std::sqrt(dx * dx + dy * dy) * inverseA;
            if (rho > 4.5f)
                continue;
            // The offset's angle in the keypoint's frame (turned by -t), so
            // that the sectors turn with the image, in quarter turns from -pi.
            const float q = VeskCore::Math::fastAtan2(dy * ct - dx * st, dx * ct + dy * st) * kQuartersPerRadian + 2.0f;
            const float P = std::floor(q), fq = q - P;
            // Ring centres lie at 0.5, 1.5, 2.5 and 3.5. For rho = 2.2, ring 1 gets 0.3 and ring 2
            // gets 0.7. Shares that fall on ring -1 or 4 are skipped below, so weight fades out at
            // the centre and at the rim.
            const float ring0 = std::floor(rho - 0.5f), dr = rho - (ring0 + 0.5f);
            // The mask wraps the sectors, so q = 4 lands in sector 0 and sector 3 shares with
            // sector 0.
            const int s0 = static_cast<int>(P) & 3, s1 = (s0 + 1) & 3;
            const int first = static_cast<int>(ring0);
            for (int j = 0; j < 4; ++j) {
                const float u = rampResponse(k[j], above, middle, below, c);
                // The sign of the response picks the channel: j for positive, j + 4 for the
                // opposite direction. Gradients of opposite sign thus do not cancel out.
                float* channel = descriptor + (u > 0 ? j : j + 4) * 16;
                const float magnitude = std::fabs(u);
                for (int ring = 0; ring < 2; ++ring) {
                    const int at = first + ring;
                    if (at < 0 || at > 3)
                        continue;
                    const float rw = ring == 0 ? 1 - dr : dr;
                    channel[at * 4 + s0] += rw * (1 - fq) * magnitude;
                    channel[at * 4 + s1] += rw * fq * magnitude;
                }
            }
        }
    }
    for (int n = 0; n < 4; ++n) {
        // Area of a quarter ring, pi / 4 * A * A * (2 n + 1). The outermost ring covers seven
        // times the innermost, and without the division it would dominate the descriptor.
        const double area = ((n + 1) * (n + 1) * A * A - n * n * A * A) * (kPi / 2) * 0.5;
        for (int channel = 0; channel < 8; ++channel)
            for (int s = 0; s < 4; ++s)
                descriptor[channel * 16 + n * 4 + s] = static_cast<float>(descriptor[channel * 16 + n * 4 + s] / area);
    }
    double sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += static_cast<double>(descriptor[i]) * descriptor[i];
    // Scaled to unit length, capped at 0.2 so that a few strong edges can't dominate, and scaled
    // again, after which values may exceed 0.2. A flat patch has sum 0 and ends as zeros instead
    // of being divided by zero.
    if (sum > 0 && std::isfinite(sum)) {
        const double norm = std::sqrt(sum);
        double again = 0;
        for (int i = 0; i < 128; ++i) {
            descriptor[i] = std::min(static_cast<float>(descriptor[i] / norm), 0.2f);
            again += static_cast<double>(descriptor[i]) * descriptor[i];
        }
        const double norm2 = std::sqrt(again);
        for (int i = 0; i < 128; ++i)
            descriptor[i] = static_cast<float>(descriptor[i] / norm2);
    } else {
        logLine("Warning: invalid descriptor ");
        std::fill(descriptor, descriptor + 128, 0.0f);
    }
    label = 0;
    if (mMatchingBreakup <= 0)
        return;
    int strongest = 0;
    // Starting below zero makes channel 0 the choice for an all-zero descriptor; on ties the
    // lowest channel stays.
    double best = -1;
    for (int channel = 0; channel < 8; ++channel) {
        double s = 0;
        for (int i = 0; i < 16; ++i)
            s += descriptor[channel * 16 + i];
        if (s > best) {
            best = s;
            strongest = channel;
        }
    }
    if (mMatchingBreakup == 1) {
        label = static_cast<unsigned char>(strongest);
        return;
    }
    // The label names the strongest cell of the strongest channel, from 0 to 127, in another order
    // than the descriptor: channel 3, ring 2, sector 1 gives 3 + 8 + 64 = 75, while its value is
    // at index 57.
    float top = 0;
    for (int ring = 0; ring < 4; ++ring)
        for (int s = 0; s < 4; ++s) {
            const float v = descriptor[strongest * 16 + ring * 4 + s];
            if (v > top) {
                top = v;
                label = static_cast<unsigned char>(strongest + 8 * s + 32 * ring);
            }
        }
}

void VivovInPlaceEdgeDescriptorWorker::run()
{
    const float x = mRecord->getOctaveX(), y = mRecord->getOctaveY(), sigma = mRecord->getOctaveSigma();
    // The stack may begin at a later level: with mFirstLevel 4, a record of level 5 reads plane 1.
    // Position and sigma are in octave pixels, as the planes are.
    const int level = mRecord->getLevel() - mFirstLevel;
    float angles[4];
    const int n = computeOrientations(x, y, sigma, level, angles, 4);
    mRecord->setOrientations(n, angles);
    mRecord->allocateDescriptors(128);
    for (int i = 0; i < n; ++i) {
        unsigned char label = 0;
        // Cleared first because computeDescriptor can return without writing. With no orientation
        // found, the loop describes nothing.
        std::fill(mRecord->getDescriptor(i), mRecord->getDescriptor(i) + 128, 0.0f);
        computeDescriptor(mRecord->getDescriptor(i), label, x, y, sigma, mRecord->getOrientation(i), level);
        mRecord->setLabel(i, label);
    }
    mOrientationCount = n;
}

} // namespace DozuViD
