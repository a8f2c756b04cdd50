#pragma once
// Readers of the engine's keys outside the group "Miravel" ("Temp", "Cuda",
// "Workspace"), which a store may lack: a missing key reads as the given
// default instead of failing the store's check.
#include <string>

#include "VeskCore/Settings/Settings.h"

namespace DozuViD {
namespace MiravelKeys {

inline bool flag(const VeskCore::Settings* settings, const char* group, const char* key, bool otherwise = false)
{
    if (!settings || !(settings->contains(group, key) || settings->hasDefault(group, key)))
        return otherwise;
    return settings->getBool(group, key);
}

inline std::string text(const VeskCore::Settings* settings, const char* group, const char* key,
                        const std::string& otherwise)
{
    if (!settings || !(settings->contains(group, key) || settings->hasDefault(group, key)))
        return otherwise;
    return settings->getString(group, key);
}

} // namespace MiravelKeys
} // namespace DozuViD
