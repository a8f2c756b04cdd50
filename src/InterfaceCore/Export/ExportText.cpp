/*
 * Formats doubles through std::to_chars, which ignores the process locale, and hands finished text
 * to AtomicOutputFile. The number functions differ only in format and precision, and all drop the
 * sign of zero.
 */
#include "InterfaceCore/Export/ExportText.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace ExportText {

namespace {
std::string toChars(double value, std::chars_format format, int precision = 6)
{
    if (value == 0.0)
        value = 0.0; // no "-0"
    // The longest fixed output is a sign, 309 digits, a point and 6 decimals, 317 characters, so
    // it fits.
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
    // The integer part has exponent + 1 digits, so exponent + 7 leaves six decimals: 4500000.123
    // has exponent 6 and gets 13 digits. The cap of 17 is what a double can need.
    return toChars(value, std::chars_format::general, std::max(6, std::min(17, exponent + 7)));
}

std::string exact(double value)
{
    if (value == 0.0)
        value = 0.0;
    // Shortest digits; whole thousands and millions as digits, not "5e+05".
    char buffer[400];
    // NaN fails both comparisons and infinity the second, so they take the plain call.
    const bool large = std::abs(value) >= 1.0 && std::abs(value) < 1e17;
    char* const end = buffer + sizeof buffer;
    const std::to_chars_result r = large ? std::to_chars(buffer, end, value, std::chars_format::fixed)
                                         : std::to_chars(buffer, end, value);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("nan");
}

bool writeFile(const std::string& path, const std::string& text, std::string& error)
{
    return VeskCore::AtomicOutputFile::writeFile(path, text.data(), text.size(), &error);
}

} // namespace ExportText
