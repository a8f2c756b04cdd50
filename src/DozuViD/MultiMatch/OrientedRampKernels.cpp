/*
 * Turns a horizontal ramp about the centre of a 5x5 patch, once per kernel, and keeps the rounded
 * inner 3x3 values; an n of 0 or less gives an image without kernels.
 */
#include "DozuViD/MultiMatch/OrientedRampKernels.h"

#include <cmath>

#include <Eigen/Core>

namespace DozuViD {

MobImage<float> buildOrientedRampKernels(int n)
{
    const unsigned int count = n > 0 ? static_cast<unsigned int>(n) : 0u;
    MobImage<float> kernels(3, 3, count, 1, -1.0f);
    Eigen::Matrix3d t1, t2;
    t1 << 1, 0, -2, 0, 1, -2, 0, 0, 1;
    t2 << 1, 0, 2, 0, 1, 2, 0, 0, 1;
    const float pi = 3.14159265358979323846f;
    for (unsigned int i = 0; i < count; ++i) {
        const float angle = -(pi * static_cast<float>(2 * i) / static_cast<float>(n));
        const float c = std::cos(angle), s = std::sin(angle);
        Eigen::Matrix3d q;
        q << c, -s, 0, s, c, 0, 0, 0, 1;
        // Applied from right to left: the centre (2, 2) goes to the origin, is turned, and goes
        // back.
        const Eigen::Matrix3f h = (t2 * q * t1).cast<float>();
        // The 5x5 ramp (value x - 2) warped by h, sampled at the nearest pixel.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const float x = static_cast<float>(col + 1), y = static_cast<float>(r + 1);
                const float w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
                const float u = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w;
                const float rounded = u > 0 ? std::floor(u + 0.5f) : std::ceil(u - 0.5f);
                // For n = 4 and i = 1, u equals y, so the rows hold -1, 0 and 1.
                kernels.mData[(i * 3 + static_cast<unsigned int>(r)) * 3 + static_cast<unsigned int>(col)] = rounded - 2.0f;
            }
    }
    return kernels;
}

} // namespace DozuViD
