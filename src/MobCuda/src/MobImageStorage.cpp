/*
 * Keeps one process-wide storage object and guards access to it with a single mutex. Until
 * initialize() has created it, size() reports 0 and release() does nothing.
 */
#include "MobCuda/MobImageStorage.h"

namespace {
std::shared_ptr<MobImageStorageImpl>& storageHolder()
{
    static std::shared_ptr<MobImageStorageImpl> instance;
    return instance;
}
} // namespace

std::mutex& MobImageStorage::mutex()
{
    static std::mutex m;
    return m;
}

// Takes no lock itself; release() and size() call it with the mutex already held.
MobImageStorageImpl* MobImageStorage::impl() { return storageHolder().get(); }

void MobImageStorage::initialize()
{
    std::lock_guard<std::mutex> lock(mutex());
    if (!storageHolder())
        storageHolder() = std::make_shared<MobImageStorageImpl>();
}

bool MobImageStorage::exists()
{
    std::lock_guard<std::mutex> lock(mutex());
    return storageHolder() != nullptr;
}

void MobImageStorage::release(int device)
{
    // The mutex is not recursive, so a releaser must not call back into the locking methods here.
    std::lock_guard<std::mutex> lock(mutex());
    if (MobImageStorageImpl* owner = impl())
        for (auto& r : owner->releasers)
            r(device);
}

std::int64_t MobImageStorage::size()
{
    std::lock_guard<std::mutex> lock(mutex());
    MobImageStorageImpl* owner = impl();
    if (!owner)
        return 0;
    std::int64_t sum = 0;
    for (auto& s : owner->sizers)
        sum += s();
    return sum;
}
