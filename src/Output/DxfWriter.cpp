#include "Output/DxfWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

std::string dxfSystemError() { return std::strerror(errno); }

std::string dxfLowered(const std::string& text)
{
    std::string lowered;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '_')
            lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

// The characters a layer name cannot hold become '_'.
std::string dxfLayerName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>/\\\":;?*|=`,", c))
            c = '_';
    return safe;
}

bool dxfLevelLine(const Polyline3& line, double& z)
{
    if (line.empty())
        return false;
    z = line.front().z();
    const double tolerance = 1e-9 * std::max(1.0, std::abs(z));
    for (const Eigen::Vector3d& p : line)
        if (std::abs(p.z() - z) > tolerance)
            return false;
    return true;
}

} // namespace

int DxfWriter::unitsCode(const std::string& unit)
{
    static const std::map<std::string, int> codes = {
        {"in", 1},       {"inch", 1},       {"inches", 1},     {"ft", 2},          {"foot", 2},
        {"feet", 2},     {"mi", 3},         {"mile", 3},       {"miles", 3},       {"mm", 4},
        {"millimeter", 4}, {"millimeters", 4}, {"millimetre", 4}, {"millimetres", 4}, {"cm", 5},
        {"centimeter", 5}, {"centimeters", 5}, {"centimetre", 5}, {"centimetres", 5}, {"m", 6},
        {"meter", 6},    {"meters", 6},     {"metre", 6},      {"metres", 6},      {"km", 7},
        {"kilometer", 7}, {"kilometers", 7}, {"kilometre", 7},  {"kilometres", 7},  {"yd", 10},
        {"yard", 10},    {"yards", 10},     {"dm", 14},        {"decimeter", 14},  {"decimeters", 14},
        {"decimetre", 14}, {"decimetres", 14}, {"ussurveyfoot", 21}, {"ussurveyfeet", 21}, {"usft", 21}};
    const auto it = codes.find(dxfLowered(unit));
    return it == codes.end() ? 0 : it->second;
}

std::string DxfWriter::levelLayerName(double z)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text - 1, z, std::chars_format::fixed, 6);
    std::string name(text, end.ptr);
    if (name.find('.') != std::string::npos) {
        while (name.back() == '0')
            name.pop_back();
        if (name.back() == '.')
            name.pop_back();
    }
    return name == "-0" ? "0" : name;
}

bool DxfWriter::isLevel(const Group& group, double& z)
{
    bool first = true;
    for (const Polyline3& line : group) {
        double lineZ = 0;
        if (line.empty())
            continue;
        if (!dxfLevelLine(line, lineZ))
            return false;
        if (first) {
            z = lineZ;
            first = false;
        } else if (std::abs(lineZ - z) > 1e-9 * std::max(1.0, std::abs(z))) {
            return false;
        }
    }
    return !first;
}

DxfWriter::DxfWriter(const std::string& path, int format, const std::string& comment) : mPath(path)
{
    if (format != 2)
        throw std::runtime_error("not supported");
    mFile = mOut.open(path) ? mOut.file() : nullptr;
    if (!mFile) {
        mFailed = true;
        mError = "cannot open " + path + ": " + mOut.reason();
        return;
    }
    record(999, comment);
}

DxfWriter::~DxfWriter() = default;

void DxfWriter::record(int code, const char* value)
{
    if (!good())
        return;
    // Records are gathered in a buffer written a block at a time: the
    // drawing of a large terrain has millions of them.
    const std::size_t length = std::strlen(value);
    if (mBuffer.size() + length + 24 > kBufferBytes)
        flushBuffer();
    char head[16];
    char* end = std::to_chars(head, head + sizeof head, code).ptr;
    mBuffer.append(head, std::size_t(end - head));
    mBuffer.append("\r\n", 2);
    mBuffer.append(value, length);
    mBuffer.append("\r\n", 2);
}

void DxfWriter::flushBuffer()
{
    if (!mBuffer.empty() && good() && std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size())
        fail("cannot write " + mPath + ": " + dxfSystemError());
    mBuffer.clear();
}

namespace {

// Six decimals in fixed form, independent of the locale, as "%f" in the C
// locale, at text (room for 400 characters); the end. Below 2^53 the whole
// part is exact and the fraction is rounded from its product by a million
// (integer formatting: a drawing has millions of coordinates); a product on
// a half and larger magnitudes go through to_chars, so every digit is that
// of to_chars.
char* dxfFixed(char* text, double value)
{
    char* end = text;
    const double magnitude = std::abs(value);
    if (!(magnitude < 9007199254740992.0))
        return std::to_chars(text, text + 399, value, std::chars_format::fixed, 6).ptr;
    std::uint64_t whole = static_cast<std::uint64_t>(magnitude);
    const double scaled = (magnitude - double(whole)) * 1e6;
    // A product that rounded onto a half may come from either side of it.
    if (scaled - std::floor(scaled) == 0.5)
        return std::to_chars(text, text + 399, value, std::chars_format::fixed, 6).ptr;
    std::uint64_t millionths = static_cast<std::uint64_t>(std::nearbyint(scaled));
    if (millionths >= 1000000) {
        ++whole;
        millionths -= 1000000;
    }
    if (std::signbit(value))
        *end++ = '-';
    end = std::to_chars(end, text + 64, whole).ptr;
    *end++ = '.';
    for (int digit = 5; digit >= 0; --digit) {
        end[digit] = char('0' + millionths % 10);
        millionths /= 10;
    }
    return end + 6;
}

char* dxfAppend(char* at, const std::string& text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

} // namespace

void DxfWriter::coordinate(int code, double value)
{
    char text[400];
    *dxfFixed(text, value) = '\0';
    record(code, text);
}

void DxfWriter::vertex(const std::string& layerRecord, const Eigen::Vector3d& p, double z, bool level)
{
    // One vertex's six records at once (they are most of a drawing).
    if (!good())
        return;
    if (mBuffer.size() + layerRecord.size() + 3 * 400 + 64 > kBufferBytes)
        flushBuffer();
    const std::size_t at = mBuffer.size();
    mBuffer.resize(at + layerRecord.size() + 3 * 400 + 64);
    char* end = dxfAppend(&mBuffer[at], layerRecord);
    end = dxfFixed(end, p.x());
    std::memcpy(end, "\r\n20\r\n", 6);
    end = dxfFixed(end + 6, p.y());
    std::memcpy(end, "\r\n30\r\n", 6);
    end = dxfFixed(end + 6, level ? z : p.z());
    const char* flag = level ? "\r\n70\r\n0\r\n" : "\r\n70\r\n32\r\n";
    const std::size_t flagLength = std::strlen(flag);
    std::memcpy(end, flag, flagLength);
    mBuffer.resize(std::size_t(end + flagLength - mBuffer.data()));
}

void DxfWriter::fail(const std::string& reason)
{
    if (!mFailed)
        mError = reason;
    mFailed = true;
}

bool DxfWriter::write(const std::vector<Group>& groups, const Layout& layout)
{
    if (!good())
        return false;
    if (mWritten) {
        fail("the drawing was written already");
        return false;
    }
    mWritten = true;
    for (const Group& group : groups)
        for (const Polyline3& line : group)
            for (const Eigen::Vector3d& p : line)
                if (!p.allFinite()) {
                    fail("a coordinate is not a finite number");
                    return false;
                }
    std::vector<std::string> layerOf(groups.size());
    std::vector<std::string> layers; // distinct, in the groups' order
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string named = i < layout.layerNames.size() ? dxfLayerName(layout.layerNames[i]) : std::string();
        layerOf[i] = named.empty() ? std::to_string(i) : named;
        if (std::find(layers.begin(), layers.end(), layerOf[i]) == layers.end())
            layers.push_back(layerOf[i]);
    }

    record(0, "SECTION");
    record(2, "HEADER");
    record(9, "$ACADVER");
    record(1, "AC1009");
    record(9, "$INSUNITS");
    record(70, std::to_string(layout.units));
    record(0, "ENDSEC");

    record(0, "SECTION");
    record(2, "TABLES");
    record(0, "TABLE");
    record(2, "LTYPE");
    record(70, "1");
    record(0, "LTYPE");
    record(2, "CONTINUOUS");
    record(70, "0");
    record(3, "Solid line");
    record(72, "65");
    record(73, "0");
    record(40, "0.0");
    record(0, "ENDTAB");
    record(0, "TABLE");
    record(2, "LAYER");
    record(70, std::to_string(layers.size()));
    for (const std::string& layer : layers) {
        record(0, "LAYER");
        record(2, layer);
        record(70, "0");
        record(62, "7");
        record(6, "CONTINUOUS");
    }
    record(0, "ENDTAB");
    record(0, "ENDSEC");

    record(0, "SECTION");
    record(2, "BLOCKS");
    record(0, "ENDSEC");

    record(0, "SECTION");
    record(2, "ENTITIES");
    for (std::size_t j = 0; j < groups.size(); ++j) {
        const std::string& layer = layerOf[j];
        const std::string vertexHead = "0\r\nVERTEX\r\n8\r\n" + layer + "\r\n10\r\n";
        for (const Polyline3& line : groups[j]) {
            if (line.size() < 2)
                continue;
            const bool closed = line.size() >= 4 && line.front() == line.back();
            const std::size_t count = closed ? line.size() - 1 : line.size();
            double elevation = 0;
            const bool level = dxfLevelLine(line, elevation);
            record(0, "POLYLINE");
            record(8, layer);
            record(66, "1");
            coordinate(10, 0.0);
            coordinate(20, 0.0);
            coordinate(30, level ? elevation : 0.0);
            record(70, std::to_string((closed ? 1 : 0) | (level ? 0 : 8)));
            for (std::size_t k = 0; k < count; ++k)
                vertex(vertexHead, line[k], elevation, level);
            record(0, "SEQEND");
            record(8, layer);
        }
    }
    record(0, "ENDSEC");
    return good();
}

bool DxfWriter::write(const std::vector<Group>& groups) { return write(groups, Layout()); }

bool DxfWriter::close()
{
    if (!mFile)
        return false;
    record(0, "EOF");
    flushBuffer();
    mFile = nullptr;
    if (mFailed) {
        mOut.discard();
        return false;
    }
    if (!mOut.commit())
        fail(mOut.error());
    return !mFailed;
}
