/*
 * Fills one numbered placeholder per call, building the new text beside the old so that inserted
 * values are not rescanned.
 */
#include "edge-preserving-meshing/gc/System/PlaceholderText.h"

namespace Gc {
namespace System {

PlaceholderText& PlaceholderText::insert(const std::string& value)
{
    const std::string key = "{" + std::to_string(mNext) + "}";
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = mText.find(key); at != std::string::npos; at = mText.find(key, from)) {
        out.append(mText, from, at - from);
        out += value;
        from = at + key.size();
    }
    // A match ends past position 0, so 0 here means the key was absent and the text stays.
    if (from > 0) {
        out.append(mText, from, std::string::npos);
        mText.swap(out);
    }
    ++mNext;
    return *this;
}

PlaceholderText& PlaceholderText::insert(std::uint64_t value)
{
    return insert(std::to_string(value));
}

} // namespace System
} // namespace Gc
