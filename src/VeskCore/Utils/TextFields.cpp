/*
 * Cuts lines of text into fields by two rules that share one separator test. One rule swallows a
 * mixed run of separators whole, and the quoted variant builds on its pieces; the other ends a run
 * where the character changes, and its result can afterwards be repaired in place by the joining
 * function. Quotes are handled only after cutting, so the separators inside a quoted name are
 * already gone and blanks stand in for them.
 */
#include "VeskCore/Utils/TextFields.h"

namespace VeskCore {

bool isTextFieldSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; }

std::vector<std::string> splitTextFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    const std::size_t size = line.size();
    // Each turn takes a text and then the whole run behind it, so only the first field can be
    // empty: ",a" gives an empty field, then a.
    while (at < size) {
        const std::size_t end = [&] {
            std::size_t e = at;
            while (e < size && !isTextFieldSeparator(line[e]))
                ++e;
            return e;
        }();
        fields.push_back(line.substr(at, end - at));
        at = end;
        while (at < size && isTextFieldSeparator(line[at]))
            ++at;
    }
    return fields;
}

std::vector<std::string> splitQuotedTextFields(const std::string& line)
{
    const std::vector<std::string> pieces = splitTextFields(line);
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        if (piece.empty() || piece.front() != '"') {
            fields.push_back(piece);
            continue;
        }
        std::size_t closing = i;
        // A lone quote mark opens a name but does not close itself, hence the length test. Calling
        // back() is valid because the opening piece is not empty and later pieces never are.
        auto closes = [&](std::size_t k) {
            const std::string& p = pieces[k];
            return p.back() == '"' && (k > i || p.size() > 1);
        };
        while (closing < pieces.size() && !closes(closing))
            ++closing;
        if (closing == pieces.size()) {
            fields.push_back(piece);
            continue;
        }
        std::string joined;
        for (std::size_t k = i; k <= closing; ++k)
            joined += (k > i ? " " : "") + pieces[k];
        // Both ends are quotes here. The line "a, b" written in quotes arrives as two pieces and
        // leaves as a b, the comma replaced by a blank.
        fields.push_back(joined.substr(1, joined.size() - 2));
        i = closing;
    }
    return fields;
}

std::vector<std::string> splitTextFieldsPerRun(const std::string& line)
{
    std::vector<std::string> fields;
    // Without this return the push after the loop would give an empty line one empty field.
    if (line.empty())
        return fields;
    std::size_t start = 0;
    std::size_t at = 0;
    const std::size_t size = line.size();
    while (at < size) {
        if (!isTextFieldSeparator(line[at])) {
            ++at;
            continue;
        }
        fields.push_back(line.substr(start, at - start));
        const char separator = line[at];
        while (at < size && line[at] == separator)
            ++at;
        start = at;
    }
    fields.push_back(line.substr(start));
    return fields;
}

void joinQuotedFields(std::vector<std::string>& fields, std::size_t expectedCount)
{
    auto opens = [](const std::string& f) { return !f.empty() && f.front() == '"'; };
    auto closes = [](const std::string& f) { return !f.empty() && f.back() == '"'; };
    if (fields.size() != expectedCount) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!opens(fields[i]))
                continue;
            std::size_t closing = i;
            while (closing < fields.size() && !closes(fields[closing]))
                ++closing;
            if (closing == fields.size() || closing == i)
                continue; // never closed, or closed in its own field
            std::string joined;
            // Empty fields add their blank too: "a, b" in quotes was cut into three fields and
            // comes back as a and b with two blanks between.
            for (std::size_t k = i; k < closing; ++k)
                joined += fields[k] + " ";
            joined += fields[closing];
            std::string unquoted;
            for (char c : joined)
                if (c != '"')
                    unquoted += c;
            // Removing all but the closing field moves that one to index i, where the joined text
            // then replaces it.
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i),
                         fields.begin() + static_cast<std::ptrdiff_t>(closing));
            fields[i] = unquoted;
        }
    }
    if (!fields.empty() && fields.back().empty())
        fields.pop_back();
    for (std::string& f : fields)
        if (opens(f))
            f = f.size() >= 2 ? f.substr(1, f.size() - 2) : std::string();
}

} // namespace VeskCore
