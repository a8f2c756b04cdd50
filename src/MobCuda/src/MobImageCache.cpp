/*
 * Keeps one process-wide cache object in a function-local static, created under the mutex by the
 * first initialize() call; impl() gives null before that.
 */
#include "MobCuda/MobImageCache.h"

namespace {
std::shared_ptr<MobImageCacheImpl>& cacheHolder()
{
    static std::shared_ptr<MobImageCacheImpl> instance;
    return instance;
}
} // namespace

std::string makeIndexedKey(const std::string& text, std::int64_t value) { return text + "_" + std::to_string(value); }

std::mutex& MobImageCache::mutex()
{
    static std::mutex m;
    return m;
}

MobImageCacheImpl* MobImageCache::impl() { return cacheHolder().get(); }

void MobImageCache::initialize()
{
    std::lock_guard<std::mutex> lock(mutex());
    // A repeated call keeps the existing object.
    if (!cacheHolder())
        cacheHolder() = std::make_shared<MobImageCacheImpl>();
}
