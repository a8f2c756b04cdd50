#pragma once
// A 64-bit hash of data blocks, the same on every machine, to key cache
// files by the content they were made from.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VeskQuillon {

class ContentHash {
public:
    ContentHash& add(const void* data, std::size_t bytes);
    template <class T>
    ContentHash& addValue(const T& value)
    {
        return add(&value, sizeof value);
    }
    template <class T>
    ContentHash& addVector(const std::vector<T>& values)
    {
        addValue(static_cast<std::uint64_t>(values.size()));
        return add(values.data(), values.size() * sizeof(T));
    }
    std::uint64_t value() const;
    // The value folded to the 32-bit key of the cache files.
    std::int32_t key() const;

private:
    std::uint64_t mState = 0x9E3779B97F4A7C15ull;
    std::uint64_t mLength = 0;
};

} // namespace VeskQuillon
