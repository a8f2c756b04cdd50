#pragma once
// How the processing report writes its numbers.
#include <string>

namespace ReportText {

// The value in single precision, 'g' notation with that many significant
// digits, trailing zeros dropped (3.1416, 1.2346e+05, 2).
std::string floatText(float value, int digits);
std::string intText(long long value);
// "<d>d <h>h <m>m <s>s" of a decimal count of seconds read as std::stoi
// reads it (leading blanks, then digits up to the first other character);
// "N/A" when the text does not begin with a 32-bit integer.
std::string elapsedTime(const std::string& seconds);

} // namespace ReportText
