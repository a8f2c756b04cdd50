#pragma once
// Numbers of the exported text files in the C locale, whatever the process
// locale: "%f" (six digits after the point) and "%g" (six significant
// digits, the shorter of fixed and exponent form), zero without a sign; and
// a text file written whole, so that a failed write (a missing or read-only
// folder, a full disk) is seen as one.
#include <string>

namespace ExportText {

std::string fixed(double value);
std::string general(double value);
// "%g" with as many significant digits as keep a millionth of a unit (six
// at least): map coordinates keep their millimetres.
std::string coordinate(double value);
// The shortest text that reads back as the same double: rotations and
// translations at map scale keep a camera centre exact.
std::string exact(double value);

// Writes the text to the path (replacing the file); false with the reason.
bool writeFile(const std::string& path, const std::string& text, std::string& error);

} // namespace ExportText
