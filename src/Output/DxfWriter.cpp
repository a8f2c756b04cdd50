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
    if (std::fprintf(mFile, "%d\r\n%s\r\n", code, value) < 0)
        fail("cannot write " + mPath + ": " + dxfSystemError());
}

void DxfWriter::coordinate(int code, double value)
{
    // to_chars is independent of the locale; fixed form never has an
    // exponent, as "%f" in the C locale.
    char text[400];
    const auto end = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    *end.ptr = '\0';
    record(code, text);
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
            for (std::size_t k = 0; k < count; ++k) {
                record(0, "VERTEX");
                record(8, layer);
                coordinate(10, line[k].x());
                coordinate(20, line[k].y());
                coordinate(30, level ? elevation : line[k].z());
                record(70, level ? "0" : "32");
            }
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
    mFile = nullptr;
    if (mFailed) {
        mOut.discard();
        return false;
    }
    if (!mOut.commit())
        fail(mOut.error());
    return !mFailed;
}
