/*
 * Formats layered polylines as DXF text and puts them in place of the target file only when the
 * whole drawing succeeded. Control runs from the constructor through begin() and one
 * writeEntities() per group to close(); write() bundles the middle steps. Header records gather in
 * mBuffer, whereas entity text is formatted in parallel into per-thread strings and goes straight
 * to the file once the buffer is flushed. Failure is sticky: the first one sets mFailed, after
 * which good() is false, further output is skipped and close() discards the temporary file.
 */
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

// Lets different spellings share one map key: "US survey-foot" becomes "ussurveyfoot". The cast to
// unsigned char is needed because tolower is undefined for negative char values.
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
    // The comparison as unsigned char keeps bytes of 128 and above, as in UTF-8 names; as negative
    // char values they would count as control characters.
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
    // The tolerance grows with the height but never drops below 1e-9: at z = 2000 it is 2e-6.
    // Points are compared with the first one and not with their neighbour, so a slow drift along
    // the line does not pass as level.
    const double tolerance = 1e-9 * std::max(1.0, std::abs(z));
    for (const Eigen::Vector3d& p : line)
        if (std::abs(p.z() - z) > tolerance)
            return false;
    return true;
}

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
    // Written as a negation so that NaN takes this branch too. The largest double has 309 digits
    // before the point, so 399 characters are enough.
    if (!(magnitude < 9007199254740992.0))
        return std::to_chars(text, text + 399, value, std::chars_format::fixed, 6).ptr;
    std::uint64_t whole = static_cast<std::uint64_t>(magnitude);
    // For 2.25 the whole part is 2 and scaled is 250000. The subtraction is exact; only the
    // product can round.
    const double scaled = (magnitude - double(whole)) * 1e6;
    // A product that rounded onto a half may come from either side of it.
    if (scaled - std::floor(scaled) == 0.5)
        return std::to_chars(text, text + 399, value, std::chars_format::fixed, 6).ptr;
    std::uint64_t millionths = static_cast<std::uint64_t>(std::nearbyint(scaled));
    // Rounding can carry into the whole part: 1.9999999 gives about 999999.9, which rounds to
    // 1000000 and is written as 2.000000.
    if (millionths >= 1000000) {
        ++whole;
        millionths -= 1000000;
    }
    if (std::signbit(value))
        *end++ = '-';
    end = std::to_chars(end, text + 64, whole).ptr;
    *end++ = '.';
    // Filled from the last digit back, so leading zeros come out by themselves: 42 millionths
    // become 000042.
    for (int digit = 5; digit >= 0; --digit) {
        end[digit] = char('0' + millionths % 10);
        millionths /= 10;
    }
    return end + 6;
}

// The caller must already have made room behind the pointer. No terminator is written; the
// returned end is where the next field starts.
char* dxfAppend(char* at, const std::string& text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// A record is two lines, the group code and its value: code 8 with the layer name 3 becomes a line
// "8" and a line "3".
void dxfRecord(std::string& out, int code, const char* value)
{
    char head[16];
    char* end = std::to_chars(head, head + sizeof head, code).ptr;
    out.append(head, std::size_t(end - head));
    out.append("\r\n", 2);
    out.append(value);
    out.append("\r\n", 2);
}

void dxfRecord(std::string& out, int code, const std::string& value) { dxfRecord(out, code, value.c_str()); }

void dxfCoordinate(std::string& out, int code, double value)
{
    char text[400];
    *dxfFixed(text, value) = '\0';
    dxfRecord(out, code, text);
}

// One vertex's six records at once (they are most of a drawing).
void dxfVertex(std::string& out, const std::string& head, const Eigen::Vector3d& p, double z, bool level)
{
    // The string is grown once to an upper bound and cut back at the end, so the pointers into it
    // stay valid in between. The 64 extra characters hold the separators and the flag, which need
    // 22 at most.
    const std::size_t at = out.size();
    out.resize(at + head.size() + 3 * 400 + 64);
    char* end = dxfAppend(&out[at], head);
    end = dxfFixed(end, p.x());
    std::memcpy(end, "\r\n20\r\n", 6);
    end = dxfFixed(end + 6, p.y());
    std::memcpy(end, "\r\n30\r\n", 6);
    // A level line gets its one shared height, which removes differences within the tolerance.
    // Flag 32 marks a vertex of a 3-D polyline and has to agree with flag 8 on the POLYLINE.
    end = dxfFixed(end + 6, level ? z : p.z());
    const char* flag = level ? "\r\n70\r\n0\r\n" : "\r\n70\r\n32\r\n";
    const std::size_t flagLength = std::strlen(flag);
    std::memcpy(end, flag, flagLength);
    out.resize(std::size_t(end + flagLength - out.data()));
}

// One POLYLINE entity with its VERTEX entities and SEQEND; vertexHead is
// the records of a vertex before its first coordinate.
void dxfPolyline(std::string& out, const std::string& layer, const std::string& vertexHead, const Polyline3& line)
{
    if (line.size() < 2)
        return;
    // Closing needs an exact repeat of the first point, which is then left out: A, B, C, A becomes
    // three vertices and the closed flag, while A, B, A stays an open line of three.
    const bool closed = line.size() >= 4 && line.front() == line.back();
    const std::size_t count = closed ? line.size() - 1 : line.size();
    double elevation = 0;
    const bool level = dxfLevelLine(line, elevation);
    dxfRecord(out, 0, "POLYLINE");
    dxfRecord(out, 8, layer);
    // Code 66 announces that VERTEX entities follow, up to the SEQEND.
    dxfRecord(out, 66, "1");
    dxfCoordinate(out, 10, 0.0);
    dxfCoordinate(out, 20, 0.0);
    dxfCoordinate(out, 30, level ? elevation : 0.0);
    // Bit 1 means closed and bit 8 means 3-D: a closed line of varying height gets 9, an open
    // level one 0.
    dxfRecord(out, 70, std::to_string((closed ? 1 : 0) | (level ? 0 : 8)));
    for (std::size_t k = 0; k < count; ++k)
        dxfVertex(out, vertexHead, line[k], elevation, level);
    dxfRecord(out, 0, "SEQEND");
    dxfRecord(out, 8, layer);
}

bool dxfFinite(const std::vector<Polyline3>& group)
{
    for (const Polyline3& line : group)
        for (const Eigen::Vector3d& p : line)
            if (!p.allFinite())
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
    // Only zeros behind a point are stripped, and the loop stops at the point itself: 10.000000
    // shrinks to "10." and then to "10", not to "1".
    if (name.find('.') != std::string::npos) {
        while (name.back() == '0')
            name.pop_back();
        if (name.back() == '.')
            name.pop_back();
    }
    // A tiny negative height such as -0.0000001 prints as -0.000000 and shrinks to "-0"; it must
    // share the layer of 0.
    return name == "-0" ? "0" : name;
}

bool DxfWriter::isLevel(const Group& group, double& z)
{
    bool first = true;
    for (const Polyline3& line : group) {
        double lineZ = 0;
        // Lines without points have no height and are passed over. A group with nothing else
        // returns false and leaves z as it was.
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
    // A failed open does not throw: mFile stays null, so good() is false from the start and mError
    // holds the reason.
    mFile = mOut.open(path) ? mOut.file() : nullptr;
    if (!mFile) {
        mFailed = true;
        mError = "cannot open " + path + ": " + mOut.reason();
        return;
    }
    record(999, comment);
}

DxfWriter::~DxfWriter() = default;

// The 24 spare bytes cover the code and the two line ends, 15 at most. kBufferBytes is a threshold
// and not a cap: a longer value still goes in whole after the flush.
void DxfWriter::record(int code, const char* value)
{
    if (!good())
        return;
    // Records are gathered in a buffer written a block at a time.
    if (mBuffer.size() + std::strlen(value) + 24 > kBufferBytes)
        flushBuffer();
    dxfRecord(mBuffer, code, value);
}

void DxfWriter::flushBuffer()
{
    if (!mBuffer.empty() && good() && std::fwrite(mBuffer.data(), 1, mBuffer.size(), mFile) != mBuffer.size())
        fail("cannot write " + mPath + ": " + dxfSystemError());
    // Cleared even after a failed write, so a writer that has failed does not hold on to text it
    // can no longer write.
    mBuffer.clear();
}

void DxfWriter::fail(const std::string& reason)
{
    if (!mFailed)
        mError = reason;
    mFailed = true;
}

// Flushing first keeps the header records ahead of the entity text. writeEntities() calls this
// from its ordered section, so one thread at a time touches mBuffer, mFile and the failure state.
void DxfWriter::writeText(const std::string& text)
{
    flushBuffer();
    if (good() && !text.empty() && std::fwrite(text.data(), 1, text.size(), mFile) != text.size())
        fail("cannot write " + mPath + ": " + dxfSystemError());
}

void DxfWriter::writeEntities(const Group& group, const std::string& layer)
{
    // Runs of lines of about kPiecePoints points, formatted on all threads
    // and written in their order as each is done: the text of a terrain's
    // contours is hundreds of megabytes, and formatting it is most of the
    // writing.
    constexpr std::size_t kPiecePoints = std::size_t(1) << 14;
    std::vector<std::pair<std::size_t, std::size_t>> pieces; // first line, end
    std::size_t points = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
        if (points == 0)
            pieces.emplace_back(k, k + 1);
        pieces.back().second = k + 1;
        // The extra 1 lets empty lines count too, so points is 0 only where a new piece starts.
        // Lines are not split: of three lines with 10000 points each, the first two reach 20002
        // and close a piece, and the third opens another.
        points += group[k].size() + 1;
        if (points >= kPiecePoints)
            points = 0;
    }
    const std::string vertexHead = "0\r\nVERTEX\r\n8\r\n" + layer + "\r\n10\r\n";
    const std::ptrdiff_t count = std::ptrdiff_t(pieces.size());
#pragma omp parallel if (count > 1)
    {
        // Declared inside the parallel region, so each thread has its own string and reuses its
        // capacity from piece to piece.
        std::string text;
#pragma omp for ordered schedule(dynamic, 1)
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            text.clear();
            for (std::size_t k = pieces[std::size_t(i)].first; k < pieces[std::size_t(i)].second; ++k)
                dxfPolyline(text, layer, vertexHead, group[k]);
#pragma omp ordered
            writeText(text);
        }
    }
}

bool DxfWriter::write(const std::vector<Group>& groups, const Layout& layout)
{
    if (!good())
        return false;
    // All groups are checked before begin() makes the first header record. The check is skipped
    // for a drawing already begun, so that begin() reports that error instead.
    for (const Group& group : groups)
        if (!mWritten && !dxfFinite(group)) {
            fail("a coordinate is not a finite number");
            return false;
        }
    if (!begin(groups.size(), layout))
        return false;
    for (const Group& group : groups)
        writeEntities(group, mLayerOf[mGroupsWritten++]);
    return good();
}

bool DxfWriter::begin(std::size_t groupCount, const Layout& layout)
{
    if (!good())
        return false;
    if (mWritten) {
        fail("the drawing was written already");
        return false;
    }
    mWritten = true;
    std::vector<std::string>& layerOf = mLayerOf;
    layerOf.resize(groupCount);
    std::vector<std::string> layers; // distinct, in the groups' order
    for (std::size_t i = 0; i < groupCount; ++i) {
        // Groups with equal names share a layer: the names "A", "" and "A" give the layers A, 1
        // and A, and a table with just A and 1.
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
    // The LAYER entries below refer to the line type CONTINUOUS by name, so it is defined first.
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

    // This section stays open: the groups' entities follow, and close() adds its ENDSEC.
    record(0, "SECTION");
    record(2, "ENTITIES");
    return good();
}

bool DxfWriter::writeGroup(const Group& group)
{
    if (!good())
        return false;
    // mGroupsWritten indexes mLayerOf below, so it must stay under the group count given to
    // begin().
    if (!mWritten || mGroupsWritten >= mLayerOf.size()) {
        fail(mWritten ? "more groups than the drawing was begun with" : "the drawing was not begun");
        return false;
    }
    // Earlier groups may already be in the temporary file here; failing makes close() discard them
    // as well.
    if (!dxfFinite(group)) {
        fail("a coordinate is not a finite number");
        return false;
    }
    writeEntities(group, mLayerOf[mGroupsWritten++]);
    return good();
}

bool DxfWriter::write(const std::vector<Group>& groups) { return write(groups, Layout()); }

bool DxfWriter::close()
{
    // mFile is null after a failed open or an earlier close(), so a second call returns false and
    // changes nothing.
    if (!mFile)
        return false;
    if (mWritten)
        record(0, "ENDSEC");
    record(0, "EOF");
    // The flush must come before the test of mFailed, because this last write can fail too and
    // then has to lead to discard() and not to commit().
    flushBuffer();
    // The handle came from mOut, so it is only forgotten here, and good() is false from now on.
    mFile = nullptr;
    if (mFailed) {
        mOut.discard();
        return false;
    }
    if (!mOut.commit())
        fail(mOut.error());
    return !mFailed;
}
