#pragma once
// Sharpness measure of a grey image: the mean absolute response of the
// strong extrema of a three-level scale-normalised Laplacian, and the
// distance from every pixel to the nearest strong response.
#include <cstdint>
#include <vector>

#include "MobCuda/MobImage.h"

class MobImageBlurrinessDetector {
public:
    MobImageBlurrinessDetector(float initialBlur = 0.5f, float kernelExtent = 2.0f, float scaleExponent = 0.25f,
                               float extremumThreshold = 0.1f)
        : mInitialBlur(initialBlur), mKernelExtent(kernelExtent), mScaleExponent(scaleExponent),
          mExtremumThreshold(extremumThreshold)
    {
    }

    // The score of a one-channel, one-slice image: the sum over the three
    // levels' extrema (borders excluded) of |response| / the levels' pixel
    // count. With the distance image: the distance from every pixel to the
    // nearest one whose accumulated response reaches the threshold.
    float detect(MobImage<float> image);
    // The score of the width x height grey image whose rows row(y) gives
    // (in place, or written into scratch, width floats), with detect's
    // result to the last bit, without the full-size images of the first
    // level; false (measure untouched) for odd sides or a sample equal to
    // -1, which need detect on the grey image.
    class GreyRows {
    public:
        virtual ~GreyRows() = default;
        virtual const float* row(unsigned int y, float* scratch) = 0;
    };
    bool detectRows(unsigned int width, unsigned int height, GreyRows& rows, float& measure);
    float detect(MobImage<float> image, float distanceThreshold, MobImage<float>& distanceImage);
    float compute(MobImage<float> image, float distanceThreshold, MobImage<float>& distanceImage)
    {
        return detect(image, distanceThreshold, distanceImage);
    }

    enum Extremum { None = 0, Maximum = 1, Minimum = 2 };

    void buildPyramid(MobImage<float> image, MobImage<float> laplacians[], MobImage<float> blurred[],
                      int levels = 3);
    // The blur of a level: for power -1 from the input blur up to 1.6, else
    // the step from 1.6 b^power to the next scale (b = 2^scaleExponent).
    void blurLevel(MobImage<float> image, MobImage<float>& blurred, int power);
    void blurBase(MobImage<float> image, MobImage<float>& blurred, int power) { blurLevel(image, blurred, power); }
    MobImage<float> laplacian(MobImage<float> blurred, int power);
    MobImage<float> scaleNormalizedLaplacian(MobImage<float> blurred, int power) { return laplacian(blurred, power); }
    bool isExtremum(const MobImage<float>& laplacian, unsigned int x, unsigned int y, Extremum& kind) const;
    static MobImage<float> gaussianBlur(MobImage<float> image, double sigma, unsigned int size);
    // 2 x ceil(sigma x kernelExtent) + 1, at least 3.
    unsigned int kernelSize(double sigma) const;

private:
    float score(MobImage<float> image, MobImage<float>* accumulator);
    double levelSigma(int power) const;
    // One level streamed from its input rows: the |L| of its extrema in
    // order, and its halved blur into half when given (even sides); false
    // when a sample is missing (the level needs the plain operations).
    bool streamLevel(GreyRows& input, unsigned int width, unsigned int height, double sigma, int power,
                     MobImage<float>* half, std::vector<float>& hits);
    // Adds each extremum of one level's Laplacian (borders excluded), |L| / n,
    // to measure, and |L| to the accumulator at its level-0 position.
    void scanLevel(const MobImage<float>& laplacian, int level, std::uint64_t n, MobImage<float>* accumulator,
                   float& measure) const;

    float mInitialBlur;
    float mKernelExtent;
    float mScaleExponent;
    float mExtremumThreshold;
};
