#pragma once
// The reference count that the handles of one buffer share: a counter on the
// heap, created at 1 with the buffer, raised by each handle that comes to
// share the buffer and lowered by each one that lets go; the handle that
// lowers it to 0 frees the buffer. Every image and image list of the library
// counts through it. The count is atomic.
#include <atomic>

class MobSharedCount {
public:
    // No counter: the handle shares nothing.
    MobSharedCount() = default;
    // A new counter at 1.
    static MobSharedCount created()
    {
        MobSharedCount c;
        c.mCount = new std::atomic<int>(1);
        return c;
    }

    // The counter's address (null without one), as kernel arguments carry it.
    const void* address() const { return mCount; }

    // One more handle shares the buffer.
    void retain() const
    {
        if (mCount)
            mCount->fetch_add(1, std::memory_order_relaxed);
    }
    // This handle lets go and no longer refers to the counter. True when it
    // was the last one: the counter is gone and the caller frees the buffer.
    bool release()
    {
        std::atomic<int>* count = mCount;
        mCount = nullptr;
        if (!count || count->fetch_sub(1, std::memory_order_acq_rel) != 1)
            return false;
        delete count;
        return true;
    }

    // The number of handles sharing the buffer, 0 without a counter.
    // Acquire order: a holder that saw the count fall sees every write the
    // handles that let go made to the buffer.
    int useCount() const { return mCount ? mCount->load(std::memory_order_acquire) : 0; }
    explicit operator bool() const { return mCount != nullptr; }

private:
    std::atomic<int>* mCount = nullptr;
};
