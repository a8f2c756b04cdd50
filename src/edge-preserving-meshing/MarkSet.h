#pragma once
// A small set of indices, cleared in time proportional to its size: the
// cells and faces one line-of-sight walk has visited. It stays in cache,
// where a mark per cell or face of the whole tetrahedralization would not.
#include <cstdint>
#include <vector>

namespace VeskQuillon {

class MarkSet {
public:
    MarkSet() { mKeys.assign(kInitial, -1); }

    bool contains(std::int32_t key) const
    {
        for (std::uint32_t s = slot(key);; s = (s + 1) & mMask) {
            const std::int32_t k = mKeys[s];
            if (k == key)
                return true;
            if (k == -1)
                return false;
        }
    }
    // True when the key was not in the set.
    bool insert(std::int32_t key)
    {
        if (2 * (mUsed.size() + 1) > mKeys.size())
            grow();
        for (std::uint32_t s = slot(key);; s = (s + 1) & mMask) {
            const std::int32_t k = mKeys[s];
            if (k == key)
                return false;
            if (k == -1) {
                mKeys[s] = key;
                mUsed.push_back(s);
                return true;
            }
        }
    }
    void clear()
    {
        for (std::uint32_t s : mUsed)
            mKeys[s] = -1;
        mUsed.clear();
    }

private:
    static constexpr std::uint32_t kInitial = 1024;

    std::uint32_t slot(std::int32_t key) const { return (std::uint32_t(key) * 2654435761u) >> mShift & mMask; }
    void grow()
    {
        std::vector<std::int32_t> keys;
        keys.reserve(mUsed.size());
        for (std::uint32_t s : mUsed)
            keys.push_back(mKeys[s]);
        mKeys.assign(mKeys.size() * 2, -1);
        mMask = std::uint32_t(mKeys.size() - 1);
        --mShift;
        mUsed.clear();
        for (std::int32_t k : keys)
            insert(k);
    }

    std::vector<std::int32_t> mKeys;
    std::vector<std::uint32_t> mUsed;
    std::uint32_t mMask = kInitial - 1;
    int mShift = 22; // 32 - log2(kInitial): the high bits of the product
};

} // namespace VeskQuillon
