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
// As splitTextFields, where a name in double quotes is one field without its
// quotes: the pieces from a field that opens a quote to the first field that
// closes it, joined by one blank ("\"IMG 1.jpg\"\t2" gives IMG 1.jpg, 2). A
// quote never closed is kept as written.
std::vector<std::string> splitQuotedTextFields(const std::string& line);

} // namespace VeskCore
