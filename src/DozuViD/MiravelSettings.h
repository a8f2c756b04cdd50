#pragma once
// The code defaults of the engine's settings group "Miravel", for stores a
// component builds for itself (the application's own store takes its
// defaults from its default-settings document instead).
namespace VeskCore {
class Settings;
}

namespace DozuViD {

// Writes the group's defaults (no values) through the typed default setters.
void setDefaultMiravelSettings(VeskCore::Settings& settings);

} // namespace DozuViD
