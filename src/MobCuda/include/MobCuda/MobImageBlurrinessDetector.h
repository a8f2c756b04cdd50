#pragma once
// Sharpness measure of a grey image: the mean absolute response of the
// strong extrema of a three-level scale-normalised Laplacian, and the
// distance from every pixel to the nearest strong response.
#include "MobCuda/MobImage.h"

class MobImageBlurrinessDetector {
public:
    MobImageBlurrinessDetector(float initialBlur = 0.5f, float kernelExtent = 2.0f, float scaleExponent = 0.25f,
                               float extremumThreshold = 0.1f)
        : mInitialBlur(initialBlur), mKernelExtent(kernelExtent), mScaleExponent(scaleExponent),
          mExtremumThreshold(extremumThreshold)
    {
    }

    float compute(MobImage<float> image, float distanceThreshold, MobImage<float>& distanceImage);

    enum Extremum { None = 0, Maximum = 1, Minimum = 2 };

    void buildPyramid(MobImage<float> image, MobImage<float> laplacians[], MobImage<float> blurred[],
                      int levels = 3);
    void blurBase(MobImage<float> image, MobImage<float>& blurred, int power);
    MobImage<float> scaleNormalizedLaplacian(MobImage<float> blurred, int power);
    bool isExtremum(const MobImage<float>& laplacian, unsigned int x, unsigned int y, Extremum& kind) const;

private:
    unsigned int kernelSize(double sigma) const;

    float mInitialBlur;
    float mKernelExtent;
    float mScaleExponent;
    float mExtremumThreshold;
};
