#pragma once
// The argument checks every Gaussian kernel builder makes; they only log.
#include "VeskCore/Assert.h"

namespace MobCudaInternal {

inline void checkGaussianKernelArguments(unsigned int n, double sigma)
{
    VESK_ASSERT(n != 0, "invalid kernel size");
    VESK_ASSERT(n % 2 == 1, "kernel size must be an odd integer");
    VESK_ASSERT(sigma > 0, "sigma must be > 0");
}

} // namespace MobCudaInternal
