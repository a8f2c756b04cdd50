// LAS 1.0 to 1.4, point formats 0 to 10, our own reader. Counts are checked
// against the file size before anything is allocated; intensities arrive as
// the 16-bit value / 65535; colours as the 16-bit value / 257, or unchanged
// when every channel of the file is at most 255 (8-bit values in 16-bit
// fields). Compressed (LAZ) files are refused.
#include "VeskIO/MeshReader.h"
#include "VeskIO/internal/Binary.h"

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace VeskIO {

namespace {

using internal::getLE;

// Lets unique_ptr close the file on every return path. unique_ptr does not call it for a null
// pointer, so a failed fopen needs no extra care.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Logs why the file is refused; the reason, for the reader to keep.
std::string lasFail(const std::string& path, const std::string& why)
{
    VeskCore::logLine("[MeshReaderLas] ", path, ": ", why);
    return why;
}

} // namespace

// A LAS file counts as one scan. Only opening is tried here, so a file of another format also
// gives 1; -1 means it could not be opened.
int MeshReader::scanCountLas(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    return file ? 1 : -1;
}

// Checks the whole header first, then reads the records in blocks into local matrices and swaps
// them into the reader after the last one. A file refused midway has therefore not replaced the
// reader's points, intensities or colours.
bool MeshReader::readLas(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return fail("the file cannot be opened");
    std::fseek(file.get(), 0, SEEK_END);
    const long long fileSize = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    // Room for the LAS 1.4 header, the longest one read. Older headers are shorter, so the buffer
    // may also take in bytes that follow them; got tells how much of it is real.
    unsigned char h[375] = {};
    const std::size_t got = std::fread(h, 1, sizeof h, file.get());
    if (got < 4 || std::memcmp(h, "LASF", 4) != 0)
        return fail(lasFail(path, "not a LAS file (no LASF signature)."));
    if (got < 227)
        return fail(lasFail(path, "the file ends inside its header (" + std::to_string(got) +
                                      " bytes, a LAS header has at least 227)."));
    // Header fields sit at fixed byte offsets and are little-endian, so they are taken one by one
    // rather than through a struct, whose padding could differ.
    const int major = h[24], minor = h[25];
    const unsigned headerSize = getLE<std::uint16_t>(h + 94);
    const std::uint32_t pointOffset = getLE<std::uint32_t>(h + 96);
    const unsigned formatId = h[104];
    const unsigned recordLength = getLE<std::uint16_t>(h + 105);
    std::uint64_t count = getLE<std::uint32_t>(h + 107);
    double scale[3], offset[3];
    for (int i = 0; i < 3; ++i) {
        scale[i] = getLE<double>(h + 131 + 8 * i);
        offset[i] = getLE<double>(h + 155 + 8 * i);
    }
    if (major != 1 || minor > 4)
        return fail(lasFail(path, "LAS version " + std::to_string(major) + "." + std::to_string(minor) + " is not read."));
    // The two high bits of the format byte mark compression: 131 is format 3 with the top bit set.
    if (formatId & 0xC0)
        return fail(lasFail(path, "compressed (LAZ) files are not read."));
    const unsigned format = formatId & 0x3F;
    if (format > 10)
        return fail(lasFail(path, "point format " + std::to_string(format) + " is not read (0 to 10 are)."));
    // The shortest record of each format, and where its colour starts (0:
    // none): formats 6 to 10 (LAS 1.4) put it after their 30 common bytes.
    static const unsigned kMinLength[11] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    // A colour takes six bytes, which ties the tables together: format 2 has it at 20 and needs 26
    // bytes, format 3 has it at 28 and needs 34.
    static const unsigned kColorAt[11] = {0, 0, 20, 28, 0, 28, 0, 30, 30, 0, 30};
    // Longer records are accepted. The loop steps by recordLength, so extra bytes at the end of
    // each are skipped. This test also keeps recordLength from being 0 in the divisions below.
    if (recordLength < kMinLength[format])
        return fail(lasFail(path, "point records of " + std::to_string(recordLength) + " bytes are too short."));
    if (headerSize < 227 || pointOffset < headerSize)
        return fail(lasFail(path, "the header's sizes are inconsistent."));
    // LAS 1.4 has a 64-bit count at byte 247 for files whose 32-bit count is 0. It ends at byte
    // 255, hence the test on got.
    if (major == 1 && minor >= 4 && count == 0 && got >= 255 && headerSize >= 375)
        count = getLE<std::uint64_t>(h + 247);
    // The offset is tested first so that the subtraction cannot go negative. Dividing the
    // remaining bytes, rather than multiplying the count, avoids overflow with a huge count.
    if (static_cast<long long>(pointOffset) > fileSize ||
        count > static_cast<std::uint64_t>(fileSize - pointOffset) / recordLength)
        return fail(lasFail(path, "the header's " + std::to_string(count) + " points are beyond the file's " +
                                 std::to_string(fileSize) + " bytes."));
    for (double s : scale)
        if (!(s > 0) || !std::isfinite(s))
            return fail(lasFail(path, "the header's scale is not positive."));

    const auto n = static_cast<Eigen::Index>(count);
    Eigen::MatrixXd v(3, n);
    Eigen::VectorXf intensity(n);
    const bool withColor = kColorAt[format] != 0;
    // Both readings of each colour are kept, since whether the file holds 8-bit or 16-bit values
    // is known only after its last record.
    ByteMatrix high, low;
    if (withColor) {
        high.resize(3, n);
        low.resize(3, n);
    }
    unsigned maxChannel = 0;
    const unsigned colorAt = kColorAt[format];
    if (progressBar)
        progressBar->resetTicks(100, "Loading las file");
    // At least 1, since a file of fewer than 100 points would otherwise lead to a modulo by zero
    // below.
    const Eigen::Index step = std::max<Eigen::Index>(n / 100, 1);
    std::fseek(file.get(), static_cast<long>(pointOffset), SEEK_SET);
    // About 4 MB of records at a time (a record may be up to 64 KB long),
    // and never more than the file holds.
    const Eigen::Index block = std::min<Eigen::Index>(std::max<Eigen::Index>((4 << 20) / recordLength, 1), n);
    // With 34-byte records a full block is 123361 records. For an empty file block is 0, and the
    // loop, which would not advance, is never entered.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block) * recordLength);
    for (Eigen::Index first = 0; first < n; first += block) {
        const std::size_t records = static_cast<std::size_t>(std::min(block, n - first));
        if (std::fread(buffer.data(), recordLength, records, file.get()) != records)
            return fail(lasFail(path, "the file ends inside its point records."));
        for (std::size_t r = 0; r < records; ++r) {
            const unsigned char* p = buffer.data() + r * recordLength;
            const Eigen::Index i = first + static_cast<Eigen::Index>(r);
            // Coordinates are stored as 32-bit integers: 123456 with scale 0.01 and offset 1000 is
            // 2234.56.
            for (int k = 0; k < 3; ++k)
                v(k, i) = getLE<std::int32_t>(p + 4 * k) * scale[k] + offset[k];
            intensity[i] = getLE<std::uint16_t>(p + 12) / 65535.0f;
            if (withColor)
                for (int k = 0; k < 3; ++k) {
                    const unsigned c = getLE<std::uint16_t>(p + colorAt + 2 * k);
                    maxChannel = std::max(maxChannel, c);
                    // Dividing by 257 maps 65535 to 255 exactly. An 8-bit value such as 200 would
                    // become 0 here, which is why low keeps the bottom byte as well.
                    high(k, i) = static_cast<std::uint8_t>(c / 257);
                    low(k, i) = static_cast<std::uint8_t>(c & 0xFF);
                }
            if (progressBar && (i + 1) % step == 0)
                progressBar->update("Loading las file");
        }
    }
    vertices.swap(v);
    intensities.swap(intensity);
    // A single channel above 255 anywhere makes the whole file count as 16-bit, so all points are
    // scaled alike.
    if (withColor)
        colors.swap(maxChannel <= 255 ? low : high);
    return true;
}

} // namespace VeskIO
