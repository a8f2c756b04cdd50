/*
 * Keeps the address map and its running total in step under one mutex.
 */
#include "UntitledProject/CudaMRFDeviceMemoryTracker.h"

namespace CudaMRF {

void DeviceMemoryTracker::add(const void* address, std::size_t bytes)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // emplace leaves an existing entry as it is, so its old size must come off the total: with 300
    // in total, an address going from 100 to 40 bytes ends at 240.
    auto [it, added] = mAllocations.emplace(address, bytes);
    if (!added) {
        // The runtime handed the address out again: it was freed elsewhere.
        mTotal -= it->second;
        it->second = bytes;
    }
    mTotal += bytes;
}

bool DeviceMemoryTracker::remove(const void* address)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mAllocations.find(address);
    if (it == mAllocations.end())
        return false;
    // The size is read from the entry, so this has to precede the erase that invalidates the
    // iterator.
    mTotal -= it->second;
    mAllocations.erase(it);
    return true;
}

bool DeviceMemoryTracker::contains(const void* address) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAllocations.count(address) != 0;
}

std::size_t DeviceMemoryTracker::total() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTotal;
}

std::size_t DeviceMemoryTracker::count() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAllocations.size();
}

} // namespace CudaMRF
