#include "Commands/Selection.h"

#include <algorithm>

Selection::~Selection() = default;

std::size_t Selection::count() const
{
    return static_cast<std::size_t>(std::count_if(mMask.begin(), mMask.end(), [](std::uint8_t b) { return b != 0; }));
}

bool Selection::selectsSomeOf(std::size_t count) const
{
    if (mMask.size() != count)
        return false;
    const auto selected =
        static_cast<std::size_t>(std::count_if(mMask.begin(), mMask.end(), [](std::uint8_t b) { return b != 0; }));
    return selected > 0 && selected < count;
}
