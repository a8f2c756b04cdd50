#pragma once
// The ".cvn" frame: a 60-byte header, a table of 18-byte block entries, the
// object stream, then the blocks (a 136-byte record and the payload each).
// All integers little-endian. A file with checksums has a checksums block
// (kind 2, see ProjectChecksums) and says so in the header; readers that
// know only kinds 0 and 1 skip the block.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ProjectFile {

constexpr std::uint64_t kHeaderBytes = 60;
constexpr std::uint64_t kEntryBytes = 18;
constexpr std::uint64_t kRecordBytes = 136;
constexpr std::uint16_t kDenseDataBlock = 0;
constexpr std::uint16_t kSparseDescriptorsBlock = 1;
constexpr std::uint16_t kChecksumsBlock = 2;
constexpr const char* kVersionTag = "Pelvar_0430";
constexpr const char* kDescriptorsBlockName = "Sparse Point Cloud Descriptors";

struct Header {
    std::uint64_t version = 1;
    std::uint64_t blockCount = 0;
    std::uint64_t streamLength = 0;
    // At offset 28 (reserved, zero, in files without checksums): the
    // version of the checksums block the file carries.
    std::uint64_t checksums = 0;
};

struct BlockEntry {
    std::uint16_t kind = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct BlockRecord {
    std::string name;
    std::uint64_t payloadVersion = 0;
};

// Header: false when fewer than 60 bytes could be read; magic tells whether
// the first three bytes were "CVN".
bool readHeader(std::istream& in, Header& header, bool& magic);
// Whether a file of fileSize bytes holds the header, the table of
// header.blockCount entries and the stream of header.streamLength bytes.
bool frameFits(std::uint64_t fileSize, const Header& header);
void writeHeader(std::ostream& out, const Header& header);
bool readEntries(std::istream& in, std::uint64_t count, std::vector<BlockEntry>& entries);
void writeEntries(std::ostream& out, const std::vector<BlockEntry>& entries);
bool readRecord(std::istream& in, BlockRecord& record);
// False for a name longer than 127 bytes.
bool writeRecord(std::ostream& out, const BlockRecord& record);
// Whether the file is a whole project as the saver writes it: the header
// (rewritten last) with a stream, the frame and every block inside the
// file, and the file ending where the last of them ends.
bool isCompleteFile(const std::string& path);

} // namespace ProjectFile
