#pragma once
// The fields of one line of a coordinates, constraints or camera-parameters
// text file: the texts between runs of separators, where a run is any mix of
// blanks, commas, semicolons and tabs ("a, 1;\t2" gives a, 1, 2). A run at
// the start of the line gives an empty first field, one at the end no extra
// field; an empty line gives none. The one splitter of such files.
#include <cstddef>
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

// The fields between separators where each run of one separator character is
// one separator: a comma followed by a blank is two, with an empty field
// between them ("a, b" gives a, "", b). Empty fields stay, at the start and at
// the end too; an empty line gives none.
std::vector<std::string> splitTextFieldsPerRun(const std::string& line);
// Repairs fields that splitTextFieldsPerRun cut inside double quotes. Only
// when their number differs from expectedCount: a field that opens a quote
// is joined with the fields up to the first later non-empty one that closes
// it, with one blank between them, and the result loses every double quote.
// Then, whatever the count, one trailing empty field is dropped, and each
// field that still opens a quote loses its first and last characters.
void joinQuotedFields(std::vector<std::string>& fields, std::size_t expectedCount);
// The name the point and coordinate imports use for joinQuotedFields.
inline void splitQuotedFields(std::vector<std::string>& fields, std::size_t expectedCount)
{
    joinQuotedFields(fields, expectedCount);
}

} // namespace VeskCore
