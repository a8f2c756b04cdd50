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

} // namespace VeskCore
