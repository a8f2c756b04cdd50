/*
 * Turns a measured value into text with as many decimals as its unit calls for. measureText adds
 * the unit to the result of measureNumber, which takes its precision from measureDecimals, which
 * looks the unit up with metresPerUnit. The value itself is not converted: the unit sets only the
 * decimals and the suffix.
 */
#include "VeskCore/Utils/MeasureText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace VeskCore {

namespace {

// Lower case, without spaces, dots and underscores: "US survey foot" ->
// "ussurveyfoot".
std::string key(const std::string& unit)
{
    std::string k;
    // Hyphens go too. The casts matter because the character functions are undefined for negative
    // char values.
    for (const char c : unit)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

} // namespace

double metresPerUnit(const std::string& unit)
{
    // The names must be in the form key() makes, or the lookup cannot find them.
    static const std::map<std::string, double> metres = {
        {"m", 1.0},         {"meter", 1.0},          {"meters", 1.0},       {"metre", 1.0},
        {"metres", 1.0},    {"mm", 1e-3},            {"millimeter", 1e-3},  {"millimeters", 1e-3},
        {"millimetre", 1e-3}, {"millimetres", 1e-3}, {"cm", 1e-2},          {"centimeter", 1e-2},
        {"centimeters", 1e-2}, {"centimetre", 1e-2}, {"centimetres", 1e-2}, {"dm", 0.1},
        {"km", 1e3},        {"kilometer", 1e3},      {"kilometers", 1e3},   {"kilometre", 1e3},
        {"kilometres", 1e3}, {"ft", 0.3048},         {"foot", 0.3048},      {"feet", 0.3048},
        {"internationalfoot", 0.3048}, {"usft", 1200.0 / 3937.0}, {"ussurveyfoot", 1200.0 / 3937.0},
        {"ussurveyfeet", 1200.0 / 3937.0}, {"footus", 1200.0 / 3937.0}, {"in", 0.0254},
        {"inch", 0.0254},   {"inches", 0.0254},      {"yd", 0.9144},        {"yard", 0.9144},
        {"yards", 0.9144},  {"mi", 1609.344},        {"mile", 1609.344},    {"miles", 1609.344}};
    const auto it = metres.find(key(unit));
    return it == metres.end() ? 0.0 : it->second;
}

int measureDecimals(Measure kind, const std::string& unit)
{
    const double known = metresPerUnit(unit);
    // The enumerator doubles as the exponent: a square foot is 0.3048 squared square metres.
    const int power = static_cast<int>(kind);
    // The smallest step shown: 0.1 mm, 1 cm², 1 cm³.
    const double step = kind == Measure::Length ? 1e-4 : kind == Measure::Area ? 1e-4 : 1e-6;
    const double units = std::pow(known > 0.0 ? known : 1.0, power) / step;
    // A length in feet gives 0.3048 / 1e-4 = 3048, whose logarithm 3.48 rounds up to 4 decimals.
    // The 1e-9 keeps rounding error from lifting an exact power of ten by one decimal.
    return std::clamp(static_cast<int>(std::ceil(std::log10(units) - 1e-9)), 0, 15);
}

std::string measureNumber(double value, Measure kind, const std::string& unit)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    // A finite double needs at most a sign, 309 digits, the point and 15 decimals: 326 characters.
    char text[400];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, measureDecimals(kind, unit));
    return std::string(text, end.ec == std::errc() ? end.ptr : text);
}

std::string measureText(double value, Measure kind, const std::string& unit)
{
    std::string text = measureNumber(value, kind, unit);
    if (unit.empty())
        return text;
    text += " " + unit;
    if (kind == Measure::Area)
        text += "\u00B2";
    else if (kind == Measure::Volume)
        text += "\u00B3";
    return text;
}

} // namespace VeskCore
