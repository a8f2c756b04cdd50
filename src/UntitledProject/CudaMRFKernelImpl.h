#pragma once
// The launch of one kernel signature. The host entry is the kernel's body,
// void(const BlockContext&, Args...): the launch packs the blobs into the
// runtime's argument block, and every block of the launch reads its
// arguments back from that block at the same offsets.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Platform/Device/DeviceRuntime.h"
#include "UntitledProject/CudaMRFKernelBase.h"

namespace CudaMRF {

// Throws std::runtime_error with the runtime's text for a failed call.
void checkCall(Platform::Device::Error error);

template <class F>
class KernelImpl;

template <class... Args>
class KernelImpl<void (*)(const Platform::Device::BlockContext&, Args...)> : public KernelBase {
public:
    using Entry = void (*)(const Platform::Device::BlockContext&, Args...);

    KernelImpl(const char* name, Entry entry) : mName(name), mEntry(entry) {}

    void launch() override
    {
        // Arguments that do not fit the signature would be read wrongly.
        constexpr std::size_t sizes[] = {ArgumentTraits<Args>::size..., 0};
        if (mArguments.size() != sizeof...(Args))
            checkCall(Platform::Device::ErrorInvalidValue);
        for (std::size_t i = 0; i < mArguments.size(); ++i)
            if (mArguments[i].size() != sizes[i])
                checkCall(Platform::Device::ErrorInvalidValue);
        const std::vector<std::size_t> offsets = argumentOffsets(mArguments);
        checkCall(Platform::Device::configureCall(mGrid, mBlock, 0, 0));
        for (std::size_t i = 0; i < mArguments.size(); ++i)
            checkCall(Platform::Device::setupArgument(mArguments[i].data(), mArguments[i].size(), offsets[i]));
        const Entry entry = mEntry;
        checkCall(Platform::Device::launch(mName.c_str(), [entry, offsets](const Platform::Device::BlockContext& c) {
            call(entry, c, offsets, std::index_sequence_for<Args...>());
        }));
        checkCall(Platform::Device::getLastError());
    }
    void addArgument(const ArgumentBlob& blob) override { mArguments.push_back(blob); }
    void clearArguments() override { mArguments.clear(); }
    void setGridSize(const Dim3& size) override { mGrid = size; }
    void setBlockSize(const Dim3& size) override { mBlock = size; }
    Dim3 gridSize() const override { return mGrid; }
    Dim3 blockSize() const override { return mBlock; }

private:
    template <std::size_t... I>
    static void call(Entry entry, const Platform::Device::BlockContext& c, const std::vector<std::size_t>& offsets,
                     std::index_sequence<I...>)
    {
        entry(c, ArgumentTraits<Args>::unpack(c.arguments + offsets[I])...);
    }

    Dim3 mGrid{1, 1, 1};
    Dim3 mBlock{1, 1, 1};
    std::string mName;
    Entry mEntry;
    std::vector<ArgumentBlob> mArguments;
};

} // namespace CudaMRF
