#pragma once
// printf-style formatting into a buffer of 256 characters (longer results
// are cut).
#include <string>

namespace VeskBramor {

std::string formatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace VeskBramor
