#include "Output/DxfWriter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

std::string dxfSystemError() { return std::strerror(errno); }

} // namespace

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

bool DxfWriter::write(const std::vector<Group>& groups)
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

    record(0, "SECTION");
    record(2, "HEADER");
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
    record(70, std::to_string(groups.size()));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        record(0, "LAYER");
        record(2, std::to_string(i));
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
        const std::string layer = std::to_string(j);
        for (const Polyline3& line : groups[j])
            for (std::size_t k = 0; k + 1 < line.size(); ++k) {
                record(0, "LINE");
                record(8, layer);
                for (int end = 0; end < 2; ++end) {
                    const Eigen::Vector3d& p = line[k + static_cast<std::size_t>(end)];
                    coordinate(10 + end, p.x());
                    coordinate(20 + end, p.y());
                    coordinate(30 + end, p.z());
                }
            }
    }
    record(0, "ENDSEC");
    return good();
}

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
