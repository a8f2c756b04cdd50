/*
 * Formats printf-style arguments through a 256-byte buffer: longer text is cut to 255 characters,
 * and a formatting error gives an empty string.
 */
#include "VeskBramor/FormatText.h"

#include <cstdarg>
#include <cstdio>

namespace VeskBramor {

std::string formatText(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    return std::string(buffer);
}

} // namespace VeskBramor
