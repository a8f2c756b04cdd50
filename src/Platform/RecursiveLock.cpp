/*
 * Wraps a std::recursive_mutex allocated without throwing; if that allocation fails, isValid() is
 * false and lock() and unlock() do nothing.
 */
#include "Platform/RecursiveLock.h"

#include <mutex>
#include <new>

namespace Platform {

struct RecursiveLock::Impl {
    std::recursive_mutex mutex;
};

RecursiveLock::RecursiveLock() : mImpl(new (std::nothrow) Impl) {}

RecursiveLock::~RecursiveLock() { delete mImpl; }

void RecursiveLock::lock()
{
    if (mImpl)
        mImpl->mutex.lock();
}

void RecursiveLock::unlock()
{
    if (mImpl)
        mImpl->mutex.unlock();
}

} // namespace Platform
