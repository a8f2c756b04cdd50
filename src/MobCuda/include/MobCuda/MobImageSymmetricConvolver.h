#pragma once
// Separable convolution with a one-row kernel: rows first, then columns
// with the kernel's transpose.
#include "MobCuda/MobImage.h"

class MobImageSymmetricConvolver {
public:
    // n x 1 normalised Gaussian taps, undefined value -1.
    static MobImage<float> gaussianKernel(unsigned int n, double sigma);
    static MobImage<float> convolve(MobImage<float> source, MobImage<float> kernel, bool skipUndefined);
    static MobImage<float> gaussianBlur(MobImage<float> source, double sigma, unsigned int n);
    // Mean over an n x n box (undefined values skipped, not renormalised).
    static MobImage<float> boxMean(MobImage<float> source, unsigned int n);
};
