// LAS 1.2, point format 2 (positions, intensity, colour; no GPS time), our
// own writer. The header holds the real bounds and counts; a coordinate
// that does not fit the 32-bit record for the offset and scale fails the
// write; a failed write leaves a previous file as it was.
#include "VeskIO/MeshWriter.h"
#include "VeskIO/internal/Binary.h"

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace VeskIO {

namespace {

// Checks the offset and scale, quantises the points to 32-bit integers, and then writes the
// header, the coordinate system's records and the point records in that order. Quantising in
// memory first gives the header its bounds and means a coordinate that does not fit is refused
// before the output is opened. The records are also built before the header goes out, because it
// holds their number and the position of the first point. Refusals and write errors go through
// lasWriteFail, which logs the reason and returns false for the caller to pass on.
bool lasWriteFail(const std::string& path, const std::string& why, std::FILE*)
{
    VeskCore::logLine("[MeshWriterLas] ", path, ": ", why);
    return false;
}

// One variable-length record of the LASF_Projection user.
void appendLasRecord(std::vector<unsigned char>& out, std::uint16_t id, const std::vector<unsigned char>& data)
{
    using internal::putLE;
    // The zeros serve as padding: the user name fills 15 of its 16 bytes, and the reserved and
    // description fields stay empty. The length at byte 20 has only 16 bits, so the data must
    // already be within 65535 bytes, which add checks.
    unsigned char header[54] = {};
    std::memcpy(header + 2, "LASF_Projection", 15);
    putLE<std::uint16_t>(header + 18, id);
    putLE<std::uint16_t>(header + 20, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), data.begin(), data.end());
}

// The coordinate system's records: the GeoTIFF keys' directory (34735)
// with their doubles (34736) and texts (34737) when there are any, and the
// well-known text, zero-terminated (2112). A record holds at most 65535
// bytes; a longer one is left out.
std::vector<unsigned char> lasSystemRecords(const std::string& wkt, const std::vector<std::uint16_t>& keys,
                                            const std::vector<double>& doubles, const std::string& ascii,
                                            std::uint32_t& count)
{
    std::vector<unsigned char> out;
    count = 0;
    const auto add = [&](std::uint16_t id, const std::vector<unsigned char>& data) {
        if (data.size() > 0xFFFF)
            return false;
        appendLasRecord(out, id, data);
        // Counts only what was appended: the header's record count has to agree with the bytes
        // that follow it.
        ++count;
        return true;
    };
    // The directory's entries point into the doubles and the texts, so the three are kept or
    // dropped together: 8192 doubles would take 65536 bytes, and then none of them is written.
    if (!keys.empty() && 2 * keys.size() <= 0xFFFF && 8 * doubles.size() <= 0xFFFF && ascii.size() <= 0xFFFF) {
        std::vector<unsigned char> data(2 * keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            internal::putLE<std::uint16_t>(data.data() + 2 * i, keys[i]);
        add(34735, data);
        if (!doubles.empty()) {
            data.assign(8 * doubles.size(), 0);
            for (std::size_t i = 0; i < doubles.size(); ++i)
                internal::putLE<double>(data.data() + 8 * i, doubles[i]);
            add(34736, data);
        }
        if (!ascii.empty())
            add(34737, std::vector<unsigned char>(ascii.begin(), ascii.end()));
    }
    if (!wkt.empty()) {
        std::vector<unsigned char> data(wkt.begin(), wkt.end());
        // The terminator counts towards the limit, so the longest text kept has 65534 bytes.
        data.push_back(0);
        add(2112, data);
    }
    return out;
}

} // namespace

bool MeshWriter::writeToLas(const std::string& path, const Eigen::Vector3d& offset, const Eigen::Vector3d& scale) const
{
    using internal::putLE;
    const Eigen::Index n = count();
    // Testing for not greater than zero refuses a NaN scale as well as zero and negative ones.
    for (int k = 0; k < 3; ++k)
        if (!(scale[k] > 0) || !std::isfinite(scale[k]) || !std::isfinite(offset[k]))
            return lasWriteFail(path, "the scale must be positive and the offset finite.", nullptr);
    if (static_cast<std::uint64_t>(n) > std::numeric_limits<std::uint32_t>::max())
        return lasWriteFail(path, "more points than LAS 1.2 can count.", nullptr);
    // Quantise first: the header needs the bounds of the stored values.
    Eigen::Matrix<std::int32_t, 3, Eigen::Dynamic> raw(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            // With offset 1000 and scale 0.01, 1012.346 gives 1234.6 and is stored as 1235, which
            // a reader turns back into 1012.35.
            const double q = std::round((vertices(k, i) - offset[k]) / scale[k]);
            // The negated test also catches NaN, for which both comparisons are false. It must
            // come before the cast, since converting a double outside the integer's range is
            // undefined.
            if (!(q >= std::numeric_limits<std::int32_t>::min() && q <= std::numeric_limits<std::int32_t>::max()))
                return lasWriteFail(path, "coordinate " + std::to_string(vertices(k, i)) +
                                              " does not fit 32 bits with this offset and scale.",
                                    nullptr);
            raw(k, i) = static_cast<std::int32_t>(q);
        }
    VeskCore::AtomicOutputFile out(path);
    std::FILE* file = out.file();
    if (!file)
        return lasWriteFail(path, out.reason() + ".", nullptr);

    unsigned char h[227] = {};
    std::memcpy(h, "LASF", 4);
    h[24] = 1;
    h[25] = 2;
    const char system[] = "Vesk";
    const char software[] = "Vesk photogrammetry";
    std::memcpy(h + 26, system, sizeof system - 1);
    std::memcpy(h + 58, software, sizeof software - 1);
    const std::time_t now = std::time(nullptr);
    std::tm date{};
    gmtime_r(&now, &date);
    // tm_yday counts from 0 and the header's day from 1: 1 February is stored as 31 + 1 = 32, in
    // UTC.
    putLE<std::uint16_t>(h + 90, static_cast<std::uint16_t>(date.tm_yday + 1));
    putLE<std::uint16_t>(h + 92, static_cast<std::uint16_t>(date.tm_year + 1900));
    putLE<std::uint16_t>(h + 94, 227);
    std::uint32_t records = 0;
    const std::vector<unsigned char> systemRecords = lasSystemRecords(systemWkt, systemGeoKeys, systemGeoDoubles, systemGeoAscii, records);
    // Where the first point starts. A well-known text of 99 bytes alone gives 227 + 54 + 100 =
    // 381, the record's header and the terminator included.
    putLE<std::uint32_t>(h + 96, static_cast<std::uint32_t>(227 + systemRecords.size()));
    putLE<std::uint32_t>(h + 100, records);
    h[104] = 2;
    putLE<std::uint16_t>(h + 105, 26);
    putLE<std::uint32_t>(h + 107, static_cast<std::uint32_t>(n));
    putLE<std::uint32_t>(h + 111, static_cast<std::uint32_t>(n)); // all first returns
    for (int k = 0; k < 3; ++k) {
        putLE<double>(h + 131 + 8 * k, scale[k]);
        putLE<double>(h + 155 + 8 * k, offset[k]);
        double lo = 0, hi = 0;
        // An empty cloud keeps zero bounds, as minCoeff needs at least one value. Otherwise the
        // bounds are decoded from the stored integers, so they match what a reader computes, not
        // the unrounded input.
        if (n > 0) {
            lo = raw.row(k).minCoeff() * scale[k] + offset[k];
            hi = raw.row(k).maxCoeff() * scale[k] + offset[k];
        }
        putLE<double>(h + 179 + 16 * k, hi);
        putLE<double>(h + 187 + 16 * k, lo);
    }
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h ||
        (!systemRecords.empty() &&
         std::fwrite(systemRecords.data(), 1, systemRecords.size(), file) != systemRecords.size()))
        return lasWriteFail(path, "write failed: " + out.reason() + ".", file);

    const bool withIntensity = hasIntensities(), withColor = hasColors();
    const std::size_t block = 65536;
    std::vector<unsigned char> buffer(block * 26);
    for (Eigen::Index first = 0; first < n; first += block) {
        // The last block may be short: 70000 points go out as 65536 and then 4464, and only the
        // filled records are written.
        const std::size_t records = static_cast<std::size_t>(std::min<Eigen::Index>(block, n - first));
        std::fill(buffer.begin(), buffer.end(), 0);
        for (std::size_t r = 0; r < records; ++r) {
            unsigned char* p = buffer.data() + 26 * r;
            const Eigen::Index i = first + static_cast<Eigen::Index>(r);
            for (int k = 0; k < 3; ++k)
                putLE<std::int32_t>(p + 4 * k, raw(k, i));
            if (withIntensity) {
                const float v = intensities[i];
                const float c = v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; // NaN gives 0
                // The clamp keeps the product within 16 bits; the cast truncates, so 0.5 becomes
                // 32767.
                putLE<std::uint16_t>(p + 12, static_cast<std::uint16_t>(c * 65535.0f));
            }
            p[14] = 1 | (1 << 3); // return 1 of 1
            // Multiplying by 257 spreads 8 bits over the whole 16-bit range: 128 becomes 32896 and
            // 255 becomes 65535. Without colours these bytes stay zero.
            if (withColor)
                for (int k = 0; k < 3; ++k)
                    putLE<std::uint16_t>(p + 20 + 2 * k, static_cast<std::uint16_t>(colors(k, i) * 257));
        }
        if (std::fwrite(buffer.data(), 26, records, file) != records)
            return lasWriteFail(path, "write failed: " + out.reason() + ".", file);
    }
    if (!out.commit())
        return lasWriteFail(path, "write failed: " + out.reason() + ".", nullptr);
    return true;
}

} // namespace VeskIO
