#pragma once
// A kernel launch being put together: its grid and block sizes and its
// arguments as blobs, launched through the device runtime.
#include "MobCuda/MobCuda.h"
#include "UntitledProject/CudaMRFArgument.h"

namespace CudaMRF {

using Dim3 = MobCuda::Dim3;

class KernelBase {
public:
    virtual ~KernelBase() = default;
    // Configures the call, sets every argument up at its offset, launches
    // the kernel and reads the last error; each step throws
    // std::runtime_error with the runtime's text when it fails.
    virtual void launch() = 0;
    virtual void addArgument(const ArgumentBlob& blob) = 0;
    virtual void clearArguments() = 0;
    virtual void setGridSize(const Dim3& size) = 0;
    virtual void setBlockSize(const Dim3& size) = 0;
    virtual Dim3 gridSize() const = 0;
    virtual Dim3 blockSize() const = 0;
};

} // namespace CudaMRF
