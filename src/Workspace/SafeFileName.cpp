/*
 * Replaces bytes that would act as separators or controls in a path, and marks each altered name
 * with a hash of its original bytes.
 */
#include "Workspace/SafeFileName.h"

#include <cstdint>
#include <cstdio>

std::string safeFileNameComponent(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (unsigned char c : name)
        out.push_back((c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') ? '_' : static_cast<char>(c));
    if (out.size() > 120)
        out.resize(120);
    if (out.empty() || out == "." || out == "..")
        out = "_";
    if (out == name)
        return out;
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08x", static_cast<unsigned>(hash));
    // Never longer than 120 + 9 = 129 bytes.
    return out + suffix;
}
