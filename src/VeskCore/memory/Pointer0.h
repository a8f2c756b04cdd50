#pragma once
// Shared-ownership pointer whose counts live in one process-wide table keyed
// by the object's address, guarded by one recursive lock. Any number of
// pointers may be made from the same raw object; they share one count, and
// the object is deleted (through its virtual destructor) with the last one.
#include "VeskCore/Assert.h"

#include <cstddef>

namespace VeskCore {

namespace PointerTable {
void lock();
void unlock();
// Enters p with count 1, or adds 1 to its count.
void registerObject(const void* p);
// Adds 1 to the count of p; false when p is not in the table.
bool countUp(const void* p);
// Subtracts 1; returns the new count, or -1 when p is not in the table (the
// entry is erased when the count reaches 0).
int countDown(const void* p);
// Current count of p, 0 when not in the table.
int count(const void* p);
std::size_t size();

struct Guard {
    Guard() { lock(); }
    ~Guard() { unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};
} // namespace PointerTable

template <class T>
class Pointer0 {
public:
    Pointer0() : mData(nullptr) {}

    Pointer0(T* p) : mData(p)
    {
        if (p) {
            PointerTable::Guard g;
            PointerTable::registerObject(key(p));
        }
    }

    Pointer0(std::nullptr_t) : mData(nullptr) {}

    Pointer0(const Pointer0& o) : mData(nullptr) { mData = copyFrom(o.mData); }

    template <class U>
    Pointer0(const Pointer0<U>& o) : mData(nullptr)
    {
        mData = copyFrom(static_cast<T*>(o.get()));
    }

    ~Pointer0() { release(); }

    Pointer0& operator=(T* p)
    {
        PointerTable::Guard g;
        if (p == mData)
            return *this;
        if (p)
            PointerTable::registerObject(key(p));
        T* old = mData;
        mData = p;
        releaseObject(old);
        return *this;
    }

    Pointer0& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    Pointer0& operator=(const Pointer0& o) { return assignFrom(o.mData); }

    template <class U>
    Pointer0& operator=(const Pointer0<U>& o)
    {
        return assignFrom(static_cast<T*>(o.get()));
    }

    T* get() const { return mData; }
    T* operator->() const { return mData; }
    T& operator*() const { return *mData; }
    explicit operator bool() const { return mData != nullptr; }
    bool isNull() const { return mData == nullptr; }

    // Number of counted pointers sharing the object (0 for null).
    int useCount() const
    {
        if (!mData)
            return 0;
        PointerTable::Guard g;
        return PointerTable::count(key(mData));
    }

    template <class U>
    bool operator==(const Pointer0<U>& o) const { return key(mData) == key(o.get()); }
    template <class U>
    bool operator!=(const Pointer0<U>& o) const { return !(*this == o); }
    bool operator==(const T* p) const { return mData == p; }
    bool operator!=(const T* p) const { return mData != p; }
    bool operator==(std::nullptr_t) const { return mData == nullptr; }
    bool operator!=(std::nullptr_t) const { return mData != nullptr; }
    bool operator<(const Pointer0& o) const { return key(mData) < key(o.mData); }

private:
    template <class U>
    static const void* key(U* p)
    {
        return p ? dynamic_cast<const void*>(p) : nullptr;
    }

    // A copy of an object missing from the table warns and yields null, so no
    // uncounted alias can outlive the object.
    static T* copyFrom(T* p)
    {
        if (!p)
            return nullptr;
        PointerTable::Guard g;
        VESK_CHECK(PointerTable::countUp(key(p)), nullptr, "pointer.mData must be in the map.");
        return p;
    }

    Pointer0& assignFrom(T* p)
    {
        PointerTable::Guard g;
        if (p == mData)
            return *this;
        T* counted = copyFrom(p);
        T* old = mData;
        mData = counted;
        releaseObject(old);
        return *this;
    }

    // Releases one count of p; deletes it at zero, inside the lock.
    static void releaseObject(T* p)
    {
        if (!p)
            return;
        const int left = PointerTable::countDown(key(p));
        VESK_CHECK(left >= 0, , "mData must be in the map.");
        if (left == 0)
            delete p;
    }

    void release()
    {
        if (!mData)
            return;
        PointerTable::Guard g;
        T* p = mData;
        const int left = PointerTable::countDown(key(p));
        VESK_CHECK(left >= 0, , "mData must be in the map.");
        if (left == 0) {
            mData = nullptr;
            delete p;
        }
    }

    T* mData;
};

} // namespace VeskCore
