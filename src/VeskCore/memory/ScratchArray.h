#pragma once
// Scratch memory, not zeroed, asked for in huge pages where the kernel
// gives them: filling it then costs a few hundred page faults instead of
// one per 4 KiB, and random access into it misses the address cache far
// less often.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace VeskCore {

// Asks for huge pages for the 2 MiB-aligned part of [data, data + bytes)
// not touched yet (a hint the kernel may ignore).
inline void adviseHugePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

template <class Word>
class ScratchArray {
public:
    explicit ScratchArray(std::size_t count) : mSize(count)
    {
        constexpr std::size_t kHugePage = std::size_t(2) << 20;
        const std::size_t pages = std::max<std::size_t>(1, (count * sizeof(Word) + kHugePage - 1) / kHugePage);
        const std::size_t bytes = pages * kHugePage;
        mData = static_cast<Word*>(std::aligned_alloc(kHugePage, bytes));
        if (!mData)
            throw std::bad_alloc();
        adviseHugePages(mData, bytes);
    }
    ~ScratchArray() { std::free(mData); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    std::size_t size() const { return mSize; }
    Word* data() { return mData; }
    const Word* data() const { return mData; }
    Word& operator[](std::size_t i) { return mData[i]; }
    const Word& operator[](std::size_t i) const { return mData[i]; }

private:
    std::size_t mSize;
    Word* mData = nullptr;
};

} // namespace VeskCore
