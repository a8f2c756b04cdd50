#pragma once
// 3x3 directional-derivative kernels: kernel i is a horizontal ramp rotated
// to the direction 2 pi i / n, entries -1, 0 or 1, applied by correlation.
#include "MobCuda/MobImage.h"

namespace DozuViD {

// A 3 x 3 x n float image (undefined value -1): element (c, r, i) is tap
// (row r, column c) of kernel i, at index (i * 3 + r) * 3 + c.
MobImage<float> buildOrientedRampKernels(int n);

} // namespace DozuViD
