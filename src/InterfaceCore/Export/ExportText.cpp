#include "InterfaceCore/Export/ExportText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace ExportText {

namespace {
std::string toChars(double value, std::chars_format format, int precision = 6)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("nan");
}
} // namespace

std::string fixed(double value) { return toChars(value, std::chars_format::fixed); }

std::string general(double value) { return toChars(value, std::chars_format::general); }

std::string coordinate(double value)
{
    const double magnitude = std::abs(value);
    const int exponent = magnitude >= 1 && std::isfinite(magnitude) ? int(std::floor(std::log10(magnitude))) : 0;
    return toChars(value, std::chars_format::general, std::max(6, std::min(17, exponent + 7)));
}

bool writeFile(const std::string& path, const std::string& text, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    error = std::strerror(written ? errno : savedErrno);
    std::remove(path.c_str());
    return false;
}

} // namespace ExportText
