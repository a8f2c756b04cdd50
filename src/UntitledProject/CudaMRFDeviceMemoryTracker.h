#pragma once
// The live device allocations made through one device record: address to
// byte count, and their total.
#include <cstddef>
#include <map>
#include <mutex>

namespace CudaMRF {

class Device;

class DeviceMemoryTracker {
public:
    explicit DeviceMemoryTracker(const Device* owner) : mOwner(owner) {}

    const Device* owner() const { return mOwner; }
    void add(const void* address, std::size_t bytes);
    // False (nothing changed) for an address that is not recorded.
    bool remove(const void* address);
    bool contains(const void* address) const;
    std::size_t total() const;
    std::size_t count() const;

private:
    const Device* mOwner;
    mutable std::mutex mMutex;
    std::map<const void*, std::size_t> mAllocations;
    std::size_t mTotal = 0;
};

} // namespace CudaMRF
