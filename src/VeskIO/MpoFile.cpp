/*
 * Finds the JPEG images inside one file's bytes and copies each out. readImages loads the file and
 * cuts it by the ranges from imageRanges, which walks the first image's segments until it meets an
 * MP index and hands that to readIndex. Positions are absolute offsets into the file throughout,
 * held in 64 bits so that sums of 32-bit fields do not wrap. An index that fails a check yields no
 * ranges at all, while a JPEG without one yields a single range.
 */
#include "VeskIO/MpoFile.h"

#include <fstream>
#include <iterator>

namespace VeskIO {

namespace {

// A view of bytes it does not own. u16 and u32 read without a check, so has must have covered
// their bytes first.
struct Cursor {
    const unsigned char* data;
    std::uint64_t size;
    bool little;

    // Compares by subtraction because at + count could wrap for huge values.
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= size && count <= size - at; }
    std::uint32_t u16(std::uint64_t at) const
    {
        return little ? data[at] | (data[at + 1] << 8) : (data[at] << 8) | data[at + 1];
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        return little ? std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) |
                            (std::uint32_t(data[at + 2]) << 16) | (std::uint32_t(data[at + 3]) << 24)
                      : (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                            (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
    }
};

// Returns false whatever happens, so a check can report and leave in one statement.
bool fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// The MP entries of the index whose TIFF header starts at base; false when
// the segment is no MP index.
bool readIndex(const Cursor& file, std::uint64_t base, std::uint64_t end, std::vector<MpoFile::Range>& ranges,
               std::string* error)
{
    if (end - base < 8)
        return fail(error, "MP header: truncated");
    const unsigned char* h = file.data + base;
    // Reads through tiff end at the segment, though its offsets still count from the file's start;
    // the image ranges are checked against the whole file instead.
    Cursor tiff{file.data, end, false};
    if (h[0] == 'I' && h[1] == 'I')
        tiff.little = true;
    else if (!(h[0] == 'M' && h[1] == 'M'))
        return fail(error, "MP header: byte order");
    if (tiff.u16(base + 2) != 42)
        return fail(error, "MP header: magic number");
    const std::uint64_t ifd = base + tiff.u32(base + 4);
    if (!tiff.has(ifd, 2))
        return fail(error, "MP index: IFD offset beyond the segment");
    const std::uint32_t count = tiff.u16(ifd);
    if (!tiff.has(ifd + 2, std::uint64_t(count) * 12))
        return fail(error, "MP index: entry count beyond the segment");
    std::uint64_t entries = 0, entryBytes = 0;
    std::uint32_t images = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = ifd + 2 + std::uint64_t(i) * 12;
        const std::uint32_t tag = tiff.u16(at);
        if (tag == 0xB001)
            images = tiff.u32(at + 8);
        else if (tag == 0xB002) {
            // An IFD entry holds the tag at 0, the count at 4 and the value or offset at 8. The
            // count is kept to be compared with the number of images.
            entryBytes = tiff.u32(at + 4);
            entries = base + tiff.u32(at + 8);
        }
    }
    // base is past the JPEG start, so entries is 0 only when its tag was not found.
    if (images == 0 || entries == 0)
        return fail(error, "MP index: no image entries");
    // Each image entry takes 16 bytes: two images need a count of exactly 32.
    if (entryBytes != std::uint64_t(images) * 16 || !tiff.has(entries, entryBytes))
        return fail(error, "MP index: image entries beyond the segment");
    for (std::uint32_t i = 0; i < images; ++i) {
        const std::uint64_t at = entries + std::uint64_t(i) * 16;
        const std::uint64_t size = tiff.u32(at + 4);
        // Offsets count from the MP header; the first image starts the file.
        const std::uint64_t offset = i == 0 ? 0 : base + tiff.u32(at + 8);
        // The minimum size also covers the two bytes read by the next test.
        if (size < 4 || !file.has(offset, size))
            return fail(error, "MP entry " + std::to_string(i) + ": offset or size beyond the file");
        if (file.data[offset] != 0xFF || file.data[offset + 1] != 0xD8)
            return fail(error, "MP entry " + std::to_string(i) + ": no JPEG start");
        // Entries accepted before a later one fails stay in ranges; imageRanges clears them.
        ranges.push_back({offset, size});
    }
    return true;
}

} // namespace

std::vector<MpoFile::Range> MpoFile::imageRanges(const std::string& bytes, std::string* error)
{
    const Cursor file{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false};
    std::vector<Range> ranges;
    if (!file.has(0, 4) || file.data[0] != 0xFF || file.data[1] != 0xD8) {
        fail(error, "JPEG start: missing");
        return ranges;
    }
    // The markers of the first image up to its scan data.
    std::uint64_t at = 2;
    // Stops at the scan data, the end marker or a byte that starts no marker; the file then counts
    // as one image.
    while (file.has(at, 4) && file.data[at] == 0xFF) {
        const unsigned char marker = file.data[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        // The length includes its own two bytes. For a segment at 2 with length 16, the body
        // starts at 6 and the next marker is at 20.
        const std::uint64_t length = file.u16(at + 2);
        if (length < 2 || !file.has(at + 2, length)) {
            fail(error, "JPEG segment length beyond the file");
            return ranges;
        }
        const std::uint64_t body = at + 4, end = at + 2 + length;
        // Four bytes are compared, so the terminating zero of "MPF" must be in the file too.
        if (marker == 0xE2 && end - body >= 4 && std::equal(file.data + body, file.data + body + 4, "MPF")) {
            if (!readIndex(file, body + 4, end, ranges, error))
                ranges.clear();
            return ranges;
        }
        at = end;
    }
    ranges.push_back({0, file.size});
    return ranges;
}

bool MpoFile::readImages(const std::string& path, std::vector<std::string>& images, std::string* error)
{
    // Cleared first, so a failed call leaves no images of an earlier one.
    images.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, path + ": cannot be opened");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    const std::vector<Range> ranges = imageRanges(bytes, &reason);
    if (ranges.empty())
        return fail(error, path + ": " + reason);
    for (const Range& range : ranges)
        images.push_back(bytes.substr(range.offset, range.size));
    return true;
}

} // namespace VeskIO
