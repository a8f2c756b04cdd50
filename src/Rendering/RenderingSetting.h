#pragma once
// Readers of the group "Rendering" of a settings store, which may lack a
// key or be absent: a missing key (stored nor defaulted) reads as the given
// fallback.
#include <string>

#include "VeskCore/Settings/Settings.h"

namespace RenderingSetting {

inline bool has(const VeskCore::Settings* settings, const char* key)
{
    return settings && (settings->contains("Rendering", key) || settings->hasDefault("Rendering", key));
}

inline double number(const VeskCore::Settings* settings, const char* key, double fallback)
{
    return has(settings, key) ? settings->getDouble("Rendering", key) : fallback;
}

inline std::string text(const VeskCore::Settings* settings, const char* key, const char* fallback)
{
    return has(settings, key) ? settings->getString("Rendering", key) : std::string(fallback);
}

inline bool flag(const VeskCore::Settings* settings, const char* key, bool fallback)
{
    return has(settings, key) ? settings->getBool("Rendering", key) : fallback;
}

} // namespace RenderingSetting
