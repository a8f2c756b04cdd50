/*
 * Forwards lock and unlock to a platform recursive lock that each object allocates and deletes.
 */
#include "VeskCore/Threads/Mutex.h"

#include "Platform/RecursiveLock.h"
#include "VeskCore/Assert.h"

#include <new>

namespace VeskCore {

// The nothrow new yields null, so a failed allocation reaches the same assertion as an invalid
// lock.
Mutex::Mutex() : mCriticalSection(new (std::nothrow) Platform::RecursiveLock)
{
    if (!mCriticalSection || !mCriticalSection->isValid())
        VESK_ASSERT(false, "Failed to initialize critical section.\n");
}

Mutex::~Mutex() { delete mCriticalSection; }

void Mutex::lock()
{
    if (mCriticalSection)
        mCriticalSection->lock();
}

void Mutex::unlock()
{
    if (mCriticalSection)
        mCriticalSection->unlock();
}

} // namespace VeskCore
