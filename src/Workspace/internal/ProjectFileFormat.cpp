/*
 * Moves the fixed-size pieces of the project frame between streams and structs, field by field at
 * fixed byte offsets, and tests whether a file holds them whole. The read and write functions work
 * at the stream's current position, so the caller seeks first and takes header and table in file
 * order. A header's counts are only claims until frameFits has compared them with the file size.
 * isCompleteFile follows that order: header, frameFits, table, then the range of each entry.
 */
#include "Workspace/internal/ProjectFileFormat.h"


#include <algorithm>
#include <cstring>
#include <fstream>

namespace ProjectFile {

namespace {

// Shifts instead of copying memory, so the byte order does not depend on the host: a 16-bit 0x0102
// is stored as 02 01.
template <class T>
void put(unsigned char* at, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff);
}

template <class T>
T get(const unsigned char* at)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return static_cast<T>(v);
}

} // namespace

bool readHeader(std::istream& in, Header& header, bool& magic)
{
    // Zeroed, so that a short read gives zero fields: a 20-byte file yields its version and block
    // count, but streamLength 0.
    unsigned char bytes[kHeaderBytes] = {0};
    in.read(reinterpret_cast<char*>(bytes), kHeaderBytes);
    const bool whole = static_cast<std::uint64_t>(in.gcount()) == kHeaderBytes;
    magic = std::memcmp(bytes, "CVN", 3) == 0;
    header.version = get<std::uint64_t>(bytes + 4);
    header.blockCount = get<std::uint64_t>(bytes + 12);
    header.streamLength = get<std::uint64_t>(bytes + 20);
    header.checksums = get<std::uint64_t>(bytes + 28);
    return whole;
}

bool frameFits(std::uint64_t fileSize, const Header& header)
{
    if (fileSize < kHeaderBytes)
        return false;
    // Subtracting and dividing keep a huge blockCount from wrapping a product. A 100-byte file has
    // 40 bytes after the header: at most 2 entries (36 bytes), which leave 4 for the stream.
    const std::uint64_t afterHeader = fileSize - kHeaderBytes;
    if (header.blockCount > afterHeader / kEntryBytes)
        return false;
    return header.streamLength <= afterHeader - header.blockCount * kEntryBytes;
}

void writeHeader(std::ostream& out, const Header& header)
{
    // Bytes no field covers, such as byte 3 and those from 36 on, are written as zero.
    unsigned char bytes[kHeaderBytes] = {0};
    std::memcpy(bytes, "CVN", 3);
    put(bytes + 4, header.version);
    put(bytes + 12, header.blockCount);
    put(bytes + 20, header.streamLength);
    put(bytes + 28, header.checksums);
    out.write(reinterpret_cast<const char*>(bytes), kHeaderBytes);
}

bool readEntries(std::istream& in, std::uint64_t count, std::vector<BlockEntry>& entries)
{
    entries.clear();
    // Reserved only as far as the table can be in a stream this size: the
    // caller checked the count against the file (frameFits).
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 16)));
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char bytes[kEntryBytes];
        in.read(reinterpret_cast<char*>(bytes), kEntryBytes);
        if (static_cast<std::uint64_t>(in.gcount()) != kEntryBytes)
            return false;
        // Entries are packed without padding (2 + 8 + 8 bytes), so they are decoded by offset, not
        // read into the struct.
        entries.push_back({get<std::uint16_t>(bytes), get<std::uint64_t>(bytes + 2), get<std::uint64_t>(bytes + 10)});
    }
    return true;
}

void writeEntries(std::ostream& out, const std::vector<BlockEntry>& entries)
{
    for (const BlockEntry& e : entries) {
        unsigned char bytes[kEntryBytes];
        put(bytes, e.kind);
        put(bytes + 2, e.offset);
        put(bytes + 10, e.length);
        out.write(reinterpret_cast<const char*>(bytes), kEntryBytes);
    }
}

bool readRecord(std::istream& in, BlockRecord& record)
{
    unsigned char bytes[kRecordBytes];
    in.read(reinterpret_cast<char*>(bytes), kRecordBytes);
    if (static_cast<std::uint64_t>(in.gcount()) != kRecordBytes)
        return false;
    // The bound keeps a name field without a zero byte from being read on into the version.
    record.name.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), 128));
    record.payloadVersion = get<std::uint64_t>(bytes + 128);
    return true;
}

bool writeRecord(std::ostream& out, const BlockRecord& record)
{
    // 127 bytes leave at least one zero to end the name in its 128-byte field. A refused record
    // writes nothing.
    if (record.name.size() > 127)
        return false;
    unsigned char bytes[kRecordBytes] = {0};
    std::memcpy(bytes, record.name.data(), record.name.size());
    put(bytes + 128, record.payloadVersion);
    out.write(reinterpret_cast<const char*>(bytes), kRecordBytes);
    return true;
}

bool isCompleteFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0);
    if (end < 0)
        return false;
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    Header header;
    bool magic = false;
    // frameFits has to pass before the table is read and before the frameEnd sum, which then
    // cannot overflow.
    if (!readHeader(in, header, magic) || !magic || header.streamLength == 0 || !frameFits(size, header))
        return false;
    std::vector<BlockEntry> entries;
    if (!readEntries(in, header.blockCount, entries))
        return false;
    const std::uint64_t frameEnd = kHeaderBytes + header.blockCount * kEntryBytes + header.streamLength;
    std::uint64_t last = frameEnd;
    for (const BlockEntry& e : entries) {
        // The offset is compared with size first, as size - e.offset would wrap otherwise.
        if (e.offset < frameEnd || e.offset > size || e.length < kRecordBytes || e.length > size - e.offset)
            return false;
        last = std::max(last, e.offset + e.length);
    }
    return last == size;
}

} // namespace ProjectFile
