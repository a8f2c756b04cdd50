#pragma once
// Lengths, areas and volumes as the user reads them: fixed notation, with
// as many decimals as a tenth of a millimetre, a square centimetre or a
// cubic centimetre need in the unit, and the unit with its power
// ("2.8580 m", "305440.9600 m²", "24000000.000000 m³"). A unit that is not
// known ("units", empty) is taken as a metre. The C locale's decimal point.
#include <string>

namespace VeskCore {

enum class Measure { Length = 1, Area = 2, Volume = 3 };

// Metres in one unit ("m", "ft", "US survey foot", "mm", ...); 0 for a unit
// that is not known.
double metresPerUnit(const std::string& unit);
int measureDecimals(Measure kind, const std::string& unit);
// The number alone, in fixed notation with measureDecimals.
std::string measureNumber(double value, Measure kind, const std::string& unit);
// The number, a space and the unit with "²" or "³"; the number alone
// without a unit.
std::string measureText(double value, Measure kind, const std::string& unit);

} // namespace VeskCore
