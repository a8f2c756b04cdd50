/*
 * Wraps a kernel launch in a handle that can be moved but not copied, and turns typed arguments
 * into blobs on the way.
 */
#pragma once
// A kernel handle: owns one launch implementation and forwards to it.
#include <memory>

#include "UntitledProject/CudaMRFKernelImpl.h"

namespace CudaMRF {

class Kernel : public KernelBase {
public:
    // Takes ownership: the pointer must come from new and must not be null.
    explicit Kernel(KernelBase* implementation) : mImpl(implementation) {}
    template <class F>
    Kernel(const char* name, F entry) : mImpl(new KernelImpl<F>(name, entry))
    {
    }

    void launch() override { mImpl->launch(); }
    void addArgument(const ArgumentBlob& blob) override { mImpl->addArgument(ArgumentBlob(blob)); }
    // T fixes the blob's size, which launch compares with the signature: an unsigned fits an int
    // parameter, a pointer does not.
    template <class T>
    void addArgument(const T& value)
    {
        addArgument(makeArgument(value));
    }
    void clearArguments() override { mImpl->clearArguments(); }
    void setGridSize(const Dim3& size) override { mImpl->setGridSize(size); }
    void setBlockSize(const Dim3& size) override { mImpl->setBlockSize(size); }
    Dim3 gridSize() const override { return mImpl->gridSize(); }
    Dim3 blockSize() const override { return mImpl->blockSize(); }

private:
    std::unique_ptr<KernelBase> mImpl;
};

} // namespace CudaMRF
