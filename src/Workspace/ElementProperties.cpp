/*
 * Treats a plain vector of string pairs as a small ordered map and streams it. Lookups scan from
 * the front, so list order decides which of several equal keys counts. The size, write and read
 * functions share one layout and have to change together.
 */
#include "Workspace/ElementProperties.h"

#include "VeskCore/ObjectSystems/Stream.h"
#include "Workspace/internal/StreamChecks.h"

#include <algorithm>

namespace ElementPropertyList {

std::string get(const ElementProperties& list, const std::string& key)
{
    for (const ElementProperty& p : list)
        if (p.first == key)
            return p.second;
    return std::string();
}

bool has(const ElementProperties& list, const std::string& key)
{
    return std::any_of(list.begin(), list.end(), [&](const ElementProperty& p) { return p.first == key; });
}

void set(ElementProperties& list, const std::string& key, const std::string& value)
{
    for (ElementProperty& p : list)
        if (p.first == key) {
            p.second = value;
            return;
        }
    list.emplace_back(key, value);
}

void removeAll(ElementProperties& list, const std::string& key)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ElementProperty& p) { return p.first == key; }),
               list.end());
}

std::int64_t streamingSize(const ElementProperties& list)
{
    // The 4 bytes are the 32-bit count that write puts first, so an empty list still takes 4.
    std::int64_t size = 4;
    for (const ElementProperty& p : list)
        size += VeskCore::Stream::getStreamingSize(p.first) + VeskCore::Stream::getStreamingSize(p.second);
    return size;
}

void write(VeskCore::OutStream& stream, const ElementProperties& list)
{
    stream.write(static_cast<std::uint32_t>(list.size()));
    for (const ElementProperty& p : list) {
        stream.writeString(p.first);
        stream.writeString(p.second);
    }
}

bool read(VeskCore::InStream& stream, ElementProperties& list)
{
    // Cleared first, so a missing or refused count leaves an empty list. A failure in a later
    // string leaves n pairs, partly unfilled, so the contents count only when true is returned.
    list.clear();
    std::uint32_t n = 0;
    if (!stream.read(n))
        return false;
    // Each pair takes at least two empty strings.
    if (!WorkspaceStream::checkCount(stream, static_cast<std::uint64_t>(n), 8))
        return false;
    // With 80 bytes left the check above admits at most 10 pairs, which bounds this allocation.
    list.resize(n);
    for (ElementProperty& p : list) {
        if (!WorkspaceStream::readText(stream, p.first) || !WorkspaceStream::readText(stream, p.second))
            return false;
    }
    return true;
}

} // namespace ElementPropertyList
