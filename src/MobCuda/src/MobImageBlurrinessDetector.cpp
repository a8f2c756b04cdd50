#include "MobCuda/MobImageBlurrinessDetector.h"

#include "MobCuda/MobImageConvolver.h"
#include "MobCuda/MobImageDistanceTransformBuilder.h"
#include "MobCuda/MobImageScaler.h"
#include "MobCuda/MobImageSymmetricConvolver.h"
#include "MobCuda/MobImageWarperLUT.h"

#include <algorithm>
#include <cmath>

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
    MobImage<float> kernel(3, 3, 1, 1, -1.0f);
    std::fill(kernel.mData, kernel.mData + 9, 1.0f);
    kernel.mData[4] = -8.0f;
    MobImage<float> out;
    MobImageConvolver::convolve(blurred, kernel, out, true);
    const float k = std::pow(2.0f, mScaleExponent);
    const float s = k * 1.6f * std::pow(k, static_cast<float>(power));
    MobImageScaler::scale(out, s * s);
    return out;
}

void MobImageBlurrinessDetector::buildPyramid(MobImage<float> image, MobImage<float> laplacians[],
                                              MobImage<float> blurred[], int levels)
{
    if (levels <= 0)
        return;
    const double k = std::pow(2.0, static_cast<double>(mScaleExponent));
    blurLevel(image, blurred[0], -1);
    laplacians[0] = laplacian(blurred[0], -1);
    for (int l = 1; l < levels; ++l) {
        MobImage<float> down =
            MobImageWarperLUT::resize(blurred[l - 1], blurred[l - 1].mWidth / 2, blurred[l - 1].mHeight / 2, true);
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
    for (int i = 0; i < 3; ++i) {
        const MobImage<float>& lap = laplacians[i];
        for (unsigned int y = 1; y + 1 < lap.mHeight; ++y)
            for (unsigned int x = 1; x + 1 < lap.mWidth; ++x) {
                Extremum kind;
                if (!isExtremum(lap, x, y, kind))
                    continue;
                const float g = std::fabs(lap.mData[lap.index(x, y, 0, 0)]);
                const unsigned int ax = x << i, ay = y << i;
                if (accumulator && ax < accumulator->mWidth && ay < accumulator->mHeight)
                    accumulator->mData[accumulator->index(ax, ay, 0, 0)] += g;
                measure += g / static_cast<float>(n);
            }
    }
    return measure;
}
