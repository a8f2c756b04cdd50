#pragma once
// Options of the texturing stage that the driver decides on before the
// engine reads the rest of its group.
#include <string>

namespace VeskBramor {

struct TextureOptions {
    // The photographs' resolution the texture is taken from, a fraction
    // (0.01..1).
    double imageResolution = 0.5;

    // Empty when the options can run, else what is wrong.
    std::string check() const;
};

} // namespace VeskBramor
