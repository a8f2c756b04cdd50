#pragma once
// A table of lists of indices kept in one block: list i is the range
// [begin(i), end(i)). Built by counting first, then filling in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VeskQuillon {

class IndexLists {
public:
    class List {
    public:
        List(const std::int32_t* b, const std::int32_t* e) : mBegin(b), mEnd(e) {}
        const std::int32_t* begin() const { return mBegin; }
        const std::int32_t* end() const { return mEnd; }
        std::size_t size() const { return static_cast<std::size_t>(mEnd - mBegin); }
        bool empty() const { return mBegin == mEnd; }
        std::int32_t operator[](std::size_t i) const { return mBegin[i]; }

    private:
        const std::int32_t* mBegin;
        const std::int32_t* mEnd;
    };

    std::size_t size() const { return mStart.empty() ? 0 : mStart.size() - 1; }
    bool empty() const { return size() == 0; }
    List operator[](std::size_t i) const
    {
        return List(mItems.data() + mStart[i], mItems.data() + mStart[i + 1]);
    }
    void clear()
    {
        mStart.clear();
        mStart.shrink_to_fit();
        mItems.clear();
        mItems.shrink_to_fit();
        mFill.clear();
        mFill.shrink_to_fit();
    }

    // Building: reset(n), count(i) per future item, allocate(), then
    // append(i, value) in the final order.
    void reset(std::size_t lists)
    {
        clear();
        mStart.assign(lists + 1, 0);
    }
    void count(std::size_t list) { ++mStart[list + 1]; }
    void allocate()
    {
        for (std::size_t i = 1; i < mStart.size(); ++i)
            mStart[i] += mStart[i - 1];
        mItems.resize(mStart.back());
        mFill.assign(mStart.begin(), mStart.end() - 1);
    }
    void append(std::size_t list, std::int32_t value) { mItems[mFill[list]++] = value; }
    // The same from many threads at once; sortAscending then gives each
    // list the order a fill by ascending value makes.
    void countShared(std::size_t list) { __atomic_fetch_add(&mStart[list + 1], 1, __ATOMIC_RELAXED); }
    void appendShared(std::size_t list, std::int32_t value)
    {
        mItems[__atomic_fetch_add(&mFill[list], 1, __ATOMIC_RELAXED)] = value;
    }
    void sortAscending()
    {
        const std::int64_t n = static_cast<std::int64_t>(size());
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < n; ++i)
            std::sort(mItems.begin() + static_cast<std::ptrdiff_t>(mStart[std::size_t(i)]),
                      mItems.begin() + static_cast<std::ptrdiff_t>(mStart[std::size_t(i) + 1]));
    }
    void finish()
    {
        mFill.clear();
        mFill.shrink_to_fit();
    }

private:
    std::vector<std::uint64_t> mStart;
    std::vector<std::int32_t> mItems;
    std::vector<std::uint64_t> mFill;
};

} // namespace VeskQuillon
