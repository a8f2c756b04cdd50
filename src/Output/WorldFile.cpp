/*
 * Turns the text of a world file into six terms, or into a refusal with a reason. The file reader
 * caps how much it loads and hands the text to the parser, which collects numbers in file order.
 * Both reset the terms first and fill them only after the last check, so a refusal never leaves
 * them half set.
 */
#include "Output/WorldFile.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace WorldFile {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

} // namespace

bool parse(const std::string& text, WorldFileTerms& terms, std::string& reason)
{
    terms = WorldFileTerms();
    static const char* const names[6] = {"A", "D", "B", "E", "C", "F"};
    std::vector<double> values;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            break;
        // Checked before the number is read, so names[values.size()] below stays in range and a
        // seventh token is refused whatever it holds.
        if (values.size() == 6) {
            reason = "more than six numbers";
            return false;
        }
        // from_chars takes no leading '+'; a world file may carry one.
        const char* start = p + (*p == '+' && p + 1 < end && *(p + 1) != '-' ? 1 : 0);
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(start, end, value);
        // A number must end at white space or at the end of the text, so "0.5,1" is refused and
        // not read as 0.5.
        if (r.ec != std::errc() || (r.ptr < end && !isSpace(*r.ptr))) {
            reason = std::string("term ") + names[values.size()] + " is not a number";
            return false;
        }
        // from_chars accepts "inf" and "nan", so these need a check of their own.
        if (!std::isfinite(value)) {
            reason = std::string("term ") + names[values.size()] + " is not finite";
            return false;
        }
        values.push_back(value);
        p = r.ptr;
    }
    if (values.size() < 6) {
        reason = "only " + std::to_string(values.size()) + " of the six numbers";
        return false;
    }
    // A, D: one column's step; B, E: one row's. They must span an area.
    const double area = values[0] * values[3] - values[2] * values[1];
    // Steps 1, 2 and 2, 4 give 1*4 - 2*2 = 0: both run along one line. The sign is free, as 0.5,
    // 0, 0, -0.5 gives -0.25.
    if (!(std::abs(area) > 0.0) || !std::isfinite(area)) {
        reason = "the pixel size is zero";
        return false;
    }
    terms.A = values[0];
    terms.D = values[1];
    terms.B = values[2];
    terms.E = values[3];
    terms.C = values[4];
    terms.F = values[5];
    return true;
}

bool read(const std::string& path, WorldFileTerms& terms, std::string& reason)
{
    terms = WorldFileTerms();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reason = "cannot be opened";
        return false;
    }
    // One byte over the limit tells a file of exactly kMaxBytes, which passes, from a longer one
    // without reading the rest.
    std::string text(kMaxBytes + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxBytes) {
        reason = "larger than a world file";
        return false;
    }
    return parse(text, terms, reason);
}

} // namespace WorldFile
