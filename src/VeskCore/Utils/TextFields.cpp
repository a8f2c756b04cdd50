#include "VeskCore/Utils/TextFields.h"

namespace VeskCore {

bool isTextFieldSeparator(char c) { return c == ' ' || c == ',' || c == ';' || c == '\t'; }

std::vector<std::string> splitTextFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    const std::size_t size = line.size();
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
        fields.push_back(joined.substr(1, joined.size() - 2));
        i = closing;
    }
    return fields;
}

} // namespace VeskCore
