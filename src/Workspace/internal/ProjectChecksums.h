#pragma once
// The checksums block of a ".cvn" file (block kind 2, record name
// "Checksums", payload version 1): CRC-32C of every byte of the file but the
// block's own, in ranges, each range belonging to one owner (an element of
// the project, the project root record, the frame or the descriptors).
//
// Payload, little-endian:
//   u32 owner count; per owner: u16 kind, u16 flags (bit 0: the file can be
//       opened without it), u32 name length, the name's bytes
//   u32 range count; per range: u32 owner, u32 first id, u32 last id,
//       u32 CRC-32C, u64 file offset, u64 length (ids: the object-stream
//       records the range holds; 0, 0 for a range outside the stream)
//   u32 CRC-32C of the block's 136-byte record and the payload before it.
// The frame range covers the header, the table and the stream's version
// tag; the checksums block is the last block and covers itself.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "Workspace/internal/ProjectFileFormat.h"

class ProjectChecksums {
public:
    static constexpr std::uint64_t kVersion = 1;
    static constexpr const char* kBlockName = "Checksums";

    enum class Kind : std::uint16_t {
        Frame = 0,
        Root = 1,
        Camera = 2,
        SparseCloud = 3,
        DenseCloud = 4,
        Mesh = 5,
        TexturedMesh = 6,
        ControlPoint = 7,
        Distance = 8,
        Drawing = 9,
        Descriptors = 10,
    };
    struct Owner {
        Kind kind = Kind::Root;
        std::string name;
        bool canBeLeftOut = false;
    };
    struct Range {
        std::uint32_t owner = 0;
        std::uint32_t firstId = 0, lastId = 0;
        std::uint32_t crc = 0;
        std::uint64_t offset = 0, length = 0;
    };

    std::vector<Owner> owners;
    std::vector<Range> ranges;

    std::uint64_t payloadSize() const;
    // The payload for the block whose record is given (the self checksum
    // covers it).
    std::string payload(const ProjectFile::BlockRecord& record) const;
    // Reads the block of the entry; false, with why, when it is not whole,
    // not of a known version, refers outside a file of fileSize bytes or
    // its own checksum does not match.
    bool read(std::istream& in, const ProjectFile::BlockEntry& entry, std::uint64_t fileSize, std::string& why);
    // After a read that failed: the block is whole and intact, of a version
    // this reader does not know (a later one), so the file cannot be checked.
    bool unknownVersion() const { return mUnknownVersion; }

    // The damaged owners: every owner with a range whose bytes in the file
    // do not match its checksum, in owner order. False when the file
    // cannot be read.
    bool damagedOwners(std::istream& in, std::vector<std::uint32_t>& damaged) const;

    // "the dense point cloud 'Dense 1'", "the project file's header".
    static std::string describe(const Owner& owner);
    // The phrase for a damaged part: "<described> is damaged" (or "are").
    static std::string damagedLine(const Owner& owner);

    // Whether the block at entry is intact by the checksums of the file
    // (read from in): true for a file without checksums; false, with the
    // line that says what is damaged, when its checksums are unreadable or
    // the block does not match them.
    static bool blockIntact(std::istream& in, std::uint64_t fileSize, const ProjectFile::Header& header,
                            const std::vector<ProjectFile::BlockEntry>& entries,
                            const ProjectFile::BlockEntry& block, std::string& damage);

    // CRC-32C of length bytes of in from offset; false when they cannot all
    // be read.
    static bool checksumOf(std::istream& in, std::uint64_t offset, std::uint64_t length, std::uint32_t& crc);

private:
    bool mUnknownVersion = false;
};
