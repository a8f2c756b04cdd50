#pragma once
// The fields of one line of a coordinates, constraints or camera-parameters
// text file: the texts between runs of separators, where a run is any mix of
// blanks, commas, semicolons and tabs ("a, 1;\t2" gives a, 1, 2). A run at
// the start of the line gives an empty first field, one at the end no extra
// field; an empty line gives none. The one splitter of such files.
#include <string>
#include <vector>

namespace VeskCore {

bool isTextFieldSeparator(char c);
std::vector<std::string> splitTextFields(const std::string& line);

} // namespace VeskCore
