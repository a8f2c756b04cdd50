/*
 * Formats numbers and durations as plain strings for the report.
 */
#include "InterfaceCore/Report/ReportText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <QString>

namespace ReportText {

std::string floatText(float value, int digits)
{
    // The digits are significant ones, not decimals: 1234567 with 3 gives "1.23e+06".
    return QString::number(static_cast<double>(value), 'g', digits).toStdString();
}

std::string intText(long long value) { return std::to_string(value); }

std::string elapsedTime(const std::string& seconds)
{
    const char* begin = seconds.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // value.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return "N/A";
    // Text after the leading digits is ignored: "93784.6" gives "1d 2h 3m 4s".
    const long s = value;
    return std::to_string(s / 86400) + "d " + std::to_string((s % 86400) / 3600) + "h " +
           std::to_string((s % 3600) / 60) + "m " + std::to_string(s % 60) + "s";
}

} // namespace ReportText
