// LAS 1.0 to 1.4, point formats 0 to 3, our own reader. Counts are checked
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

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool lasFail(const std::string& path, const std::string& why)
{
    VeskCore::logLine("[MeshReaderLas] ", path, ": ", why);
    return false;
}

} // namespace

int MeshReader::scanCountLas(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    return file ? 1 : -1;
}

bool MeshReader::readLas(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    std::fseek(file.get(), 0, SEEK_END);
    const long long fileSize = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    unsigned char h[375] = {};
    const std::size_t got = std::fread(h, 1, sizeof h, file.get());
    if (got < 227 || std::memcmp(h, "LASF", 4) != 0)
        return lasFail(path, "not a LAS file (no LASF header).");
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
        return lasFail(path, "LAS version " + std::to_string(major) + "." + std::to_string(minor) + " is not read.");
    if (formatId & 0xC0)
        return lasFail(path, "compressed (LAZ) files are not read.");
    const unsigned format = formatId & 0x3F;
    if (format > 3)
        return lasFail(path, "point format " + std::to_string(format) + " is not read (0 to 3 are).");
    static const unsigned kMinLength[4] = {20, 28, 26, 34};
    if (recordLength < kMinLength[format])
        return lasFail(path, "point records of " + std::to_string(recordLength) + " bytes are too short.");
    if (headerSize < 227 || pointOffset < headerSize)
        return lasFail(path, "the header's sizes are inconsistent.");
    if (major == 1 && minor >= 4 && count == 0 && got >= 255 && headerSize >= 375)
        count = getLE<std::uint64_t>(h + 247);
    if (static_cast<long long>(pointOffset) > fileSize ||
        count > static_cast<std::uint64_t>(fileSize - pointOffset) / recordLength)
        return lasFail(path, "the header's " + std::to_string(count) + " points are beyond the file's " +
                                 std::to_string(fileSize) + " bytes.");
    for (double s : scale)
        if (!(s > 0) || !std::isfinite(s))
            return lasFail(path, "the header's scale is not positive.");

    const auto n = static_cast<Eigen::Index>(count);
    Eigen::MatrixXd v(3, n);
    Eigen::VectorXf intensity(n);
    const bool withColor = format >= 2;
    ByteMatrix high, low;
    if (withColor) {
        high.resize(3, n);
        low.resize(3, n);
    }
    unsigned maxChannel = 0;
    const unsigned colorAt = format == 2 ? 20 : 28;
    if (progressBar)
        progressBar->resetTicks(100, "Loading las file");
    const Eigen::Index step = std::max<Eigen::Index>(n / 100, 1);
    std::fseek(file.get(), static_cast<long>(pointOffset), SEEK_SET);
    const std::size_t block = 65536;
    std::vector<unsigned char> buffer(block * recordLength);
    for (Eigen::Index first = 0; first < n; first += block) {
        const std::size_t records = static_cast<std::size_t>(std::min<Eigen::Index>(block, n - first));
        if (std::fread(buffer.data(), recordLength, records, file.get()) != records)
            return lasFail(path, "the file ends inside its point records.");
        for (std::size_t r = 0; r < records; ++r) {
            const unsigned char* p = buffer.data() + r * recordLength;
            const Eigen::Index i = first + static_cast<Eigen::Index>(r);
            for (int k = 0; k < 3; ++k)
                v(k, i) = getLE<std::int32_t>(p + 4 * k) * scale[k] + offset[k];
            intensity[i] = getLE<std::uint16_t>(p + 12) / 65535.0f;
            if (withColor)
                for (int k = 0; k < 3; ++k) {
                    const unsigned c = getLE<std::uint16_t>(p + colorAt + 2 * k);
                    maxChannel = std::max(maxChannel, c);
                    high(k, i) = static_cast<std::uint8_t>(c / 257);
                    low(k, i) = static_cast<std::uint8_t>(c & 0xFF);
                }
            if (progressBar && (i + 1) % step == 0)
                progressBar->update("Loading las file");
        }
    }
    vertices.swap(v);
    intensities.swap(intensity);
    if (withColor)
        colors.swap(maxChannel <= 255 ? low : high);
    return true;
}

} // namespace VeskIO
