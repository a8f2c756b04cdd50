#pragma once
// Owning N-dimensional array of plain elements in one block. Resizing to a
// different element count drops the old contents and leaves the new storage
// uninitialised; resizing to the same count keeps storage and contents.
#include "edge-preserving-meshing/gc/System/ArgumentException.h"
#include "edge-preserving-meshing/gc/System/OutOfMemoryException.h"
#include "edge-preserving-meshing/gc/System/OverflowException.h"
#include "edge-preserving-meshing/gc/System/TypeName.h"

#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <string>

namespace Gc {
namespace System {
namespace Collection {

template <std::size_t N, class T>
class Array {
public:
    using Sizes = std::array<std::size_t, N>;

    Array() { mSizes.fill(0); }
    ~Array() { Dispose(); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    void Resize(const Sizes& sizes)
    {
        std::size_t count = 1;
        for (std::size_t s : sizes)
            if (s == 0)
                throw ArgumentException(Function("Resize"), __LINE__,
                                        "The size of the array must be non-zero in all dimensions.");
        CheckOverflow(sizes);
        for (std::size_t s : sizes)
            count *= s;
        if (count != mCount) {
            Dispose();
            mData = new (std::nothrow) T[count];
            if (!mData)
                throw OutOfMemoryException(Function("Resize"), __LINE__);
        }
        mSizes = sizes;
        mStride = 1;
        mCount = count;
    }
    void Resize(std::size_t n)
    {
        Sizes sizes;
        sizes.fill(n);
        Resize(sizes);
    }

    // Throws when the element count of `sizes` cannot be held in memory.
    void CheckOverflow(const Sizes& sizes) const
    {
        const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(T);
        std::size_t count = 1;
        for (std::size_t s : sizes) {
            if (s != 0 && count > limit / s)
                throw OverflowException(Function("CheckOverflow"), __LINE__,
                                        "The number of elements is too large to be stored in the memory.");
            count *= s;
        }
    }

    // Releases the storage; an empty array stays as it is.
    void Dispose()
    {
        if (mCount == 0)
            return;
        delete[] mData;
        mData = nullptr;
        mSizes.fill(0);
        mStride = 0;
        mCount = 0;
    }

    std::size_t Elements() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    T* Begin() { return mData; }
    const T* Begin() const { return mData; }
    T& operator[](std::size_t i) { return mData[i * mStride]; }
    const T& operator[](std::size_t i) const { return mData[i * mStride]; }

private:
    static std::string Function(const char* member)
    {
        return "Gc::System::Collection::Array<" + std::to_string(N) + "," + TypeName<T>::text() + ">::" + member;
    }

    Sizes mSizes;
    T* mData = nullptr;
    std::size_t mStride = 0;
    std::size_t mCount = 0;
};

} // namespace Collection
} // namespace System
} // namespace Gc
