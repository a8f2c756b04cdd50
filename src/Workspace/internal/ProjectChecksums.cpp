/*
 * Writes, reads and applies a table of CRC-32C checksums that ties byte ranges of a project file
 * to the elements owning them. payload turns the owners and ranges into bytes and seals them with
 * a checksum of their own; read checks that seal before it parses, and refuses ranges that point
 * outside the file or at no owner. damagedOwners then checks all ranges and gives owner indices,
 * while blockIntact checks just one block. Both depend on the bounds that read has established.
 */
#include "Workspace/internal/ProjectChecksums.h"

#include "VeskCore/Utils/Crc32c.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

// Kind, flags and name length: 2 + 2 + 4 bytes. Both constants must match what payload writes,
// because read uses them to bound its counts.
constexpr std::uint64_t kOwnerBytes = 8;  // without the name
constexpr std::uint64_t kRangeBytes = 32;

template <class T>
void put(std::string& out, T value)
{
    // Shifting out the lowest byte first makes the layout little-endian on any host: 0x01020304 is
    // stored as 04 03 02 01.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
}

// Reads little-endian values from a payload in memory; every read past the
// end fails and leaves the reader failed.
class Reader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit Reader(const std::string& bytes) : mBytes(bytes) {}
    template <class T>
    bool get(T& value)
    {
        // mAt never passes the end, so the subtraction cannot wrap round.
        if (mBytes.size() - mAt < sizeof(T)) {
            // Moving to the end makes later get calls fail too, so callers can read several values
            // and test failed() once. The value is left untouched.
            mAt = mBytes.size();
            mFailed = true;
            return false;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(mBytes[mAt + i])) << (8 * i);
        mAt += sizeof(T);
        value = static_cast<T>(v);
        return true;
    }
    bool text(std::size_t n, std::string& value)
    {
        // Checked before assign, so a damaged length cannot claim more than the payload holds. The
        // position stays where it was, but the failure sticks.
        if (mBytes.size() - mAt < n) {
            mFailed = true;
            return false;
        }
        value.assign(mBytes, mAt, n);
        mAt += n;
        return true;
    }
    std::uint64_t left() const { return mBytes.size() - mAt; }
    bool failed() const { return mFailed; }

private:
    const std::string& mBytes;
    std::size_t mAt = 0;
    bool mFailed = false;
};

std::string recordBytes(const ProjectFile::BlockRecord& record)
{
    // Uses the file's own record writer, so the checksum covers the same bytes that stand before
    // the payload on disk.
    std::ostringstream out;
    ProjectFile::writeRecord(out, record);
    return out.str();
}

} // namespace

std::uint64_t ProjectChecksums::payloadSize() const
{
    // The three fours are the owner count, the range count and the closing checksum. One owner
    // with a 5-byte name and two ranges give 12 + 64 + 13 = 89.
    std::uint64_t size = 4 + 4 + 4 + kRangeBytes * ranges.size();
    for (const Owner& o : owners)
        size += kOwnerBytes + o.name.size();
    return size;
}

std::string ProjectChecksums::payload(const ProjectFile::BlockRecord& record) const
{
    std::string out;
    out.reserve(static_cast<std::size_t>(payloadSize()));
    put(out, static_cast<std::uint32_t>(owners.size()));
    for (const Owner& o : owners) {
        put(out, static_cast<std::uint16_t>(o.kind));
        put(out, static_cast<std::uint16_t>(o.canBeLeftOut ? 1 : 0));
        put(out, static_cast<std::uint32_t>(o.name.size()));
        out += o.name;
    }
    put(out, static_cast<std::uint32_t>(ranges.size()));
    for (const Range& r : ranges) {
        put(out, r.owner);
        put(out, r.firstId);
        put(out, r.lastId);
        put(out, r.crc);
        put(out, r.offset);
        put(out, r.length);
    }
    // The checksum runs over the record first and then the payload so far, so the record passed in
    // must be the one written before it. It goes last because it cannot cover itself.
    const std::string head = recordBytes(record);
    put(out, VeskCore::crc32cUpdate(VeskCore::crc32c(head.data(), head.size()), out.data(), out.size()));
    return out;
}

bool ProjectChecksums::read(std::istream& in, const ProjectFile::BlockEntry& entry, std::uint64_t fileSize,
                            std::string& why)
{
    owners.clear();
    ranges.clear();
    mUnknownVersion = false;
    // Testing the offset first keeps fileSize - entry.offset from wrapping below zero. The 12
    // bytes are the two counts and the checksum, the least a payload can have, which also makes
    // the cuts of 4 bytes below valid.
    if (entry.offset > fileSize || entry.length < ProjectFile::kRecordBytes + 12 ||
        entry.length > fileSize - entry.offset) {
        why = "its place in the block table lies outside the file";
        return false;
    }
    // An earlier read may have left the end or fail flag set, and the seek would then fail.
    in.clear();
    in.seekg(static_cast<std::streamoff>(entry.offset));
    std::string head(ProjectFile::kRecordBytes, '\0');
    std::string bytes(static_cast<std::size_t>(entry.length - ProjectFile::kRecordBytes), '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        why = "it cannot be read whole";
        return false;
    }
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[bytes.size() - 4 + i])) << (8 * i);
    // The stored checksum is cut off, leaving just the bytes it covers and the ones the reader
    // parses.
    bytes.resize(bytes.size() - 4);
    if (VeskCore::crc32cUpdate(VeskCore::crc32c(head.data(), head.size()), bytes.data(), bytes.size()) != stored) {
        why = "its own checksum does not match";
        return false;
    }
    std::istringstream headStream(head);
    ProjectFile::BlockRecord record;
    ProjectFile::readRecord(headStream, record);
    // Tested after the checksum, so a damaged version number is reported as damage and not as an
    // unknown version. The flag lets blockIntact tell the two apart.
    if (record.payloadVersion != kVersion) {
        mUnknownVersion = true;
        why = "they are of a later version (" + std::to_string(record.payloadVersion) + ")";
        return false;
    }
    Reader r(bytes);
    std::uint32_t ownerCount = 0;
    r.get(ownerCount);
    // Dividing avoids an overflow in count times size and bounds the resize: with 80 bytes left,
    // more than 10 owners is refused.
    if (ownerCount > r.left() / kOwnerBytes) {
        why = "it is not whole";
        return false;
    }
    owners.resize(ownerCount);
    for (Owner& o : owners) {
        std::uint16_t kind = 0, flags = 0;
        std::uint32_t length = 0;
        r.get(kind);
        r.get(flags);
        r.get(length);
        // Leaving the loop early is enough, because the failed reader is rejected after the range
        // count.
        if (r.failed() || !r.text(length, o.name))
            break;
        o.kind = static_cast<Kind>(kind);
        // Only the lowest bit is used; the others are ignored.
        o.canBeLeftOut = (flags & 1) != 0;
    }
    std::uint32_t rangeCount = 0;
    r.get(rangeCount);
    if (r.failed() || rangeCount > r.left() / kRangeBytes) {
        owners.clear();
        why = "it is not whole";
        return false;
    }
    ranges.resize(rangeCount);
    for (Range& range : ranges) {
        r.get(range.owner);
        r.get(range.firstId);
        r.get(range.lastId);
        r.get(range.crc);
        r.get(range.offset);
        r.get(range.length);
        // This check lets damagedOwners and blockIntact index the owners by range.owner without
        // testing it again. The length is compared with what remains after the offset, so no sum
        // can overflow.
        if (range.owner >= owners.size() || range.offset > fileSize || range.length > fileSize - range.offset) {
            owners.clear();
            ranges.clear();
            why = "it names bytes outside the file";
            return false;
        }
    }
    // Bytes left over are refused as well, so the counts must account for the whole payload.
    if (r.failed() || r.left() != 0) {
        owners.clear();
        ranges.clear();
        why = "it is not whole";
        return false;
    }
    return true;
}

bool ProjectChecksums::checksumOf(std::istream& in, std::uint64_t offset, std::uint64_t length, std::uint32_t& crc)
{
    crc = 0;
    in.clear();
    if (!in.seekg(static_cast<std::streamoff>(offset)))
        return false;
    // Reads in pieces of at most 1 MiB, so memory use does not grow with the range: 2.5 MiB takes
    // reads of 1, 1 and 0.5 MiB. A length of zero reads nothing and succeeds with crc 0.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 20)));
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        in.read(buffer.data(), static_cast<std::streamsize>(n));
        // A short read means the range could not be read whole; crc then covers only the pieces
        // before it and must not be used.
        if (static_cast<std::size_t>(in.gcount()) != n)
            return false;
        crc = VeskCore::crc32cUpdate(crc, buffer.data(), n);
        length -= n;
    }
    return true;
}

bool ProjectChecksums::damagedOwners(std::istream& in, std::vector<std::uint32_t>& damaged) const
{
    damaged.clear();
    // One mark per owner lists an owner once, in index order, however many of its ranges are bad.
    std::vector<char> bad(owners.size(), 0);
    for (const Range& range : ranges) {
        std::uint32_t crc = 0;
        // A failed read ends the check with damaged still empty, so false means not determined,
        // not undamaged.
        if (!checksumOf(in, range.offset, range.length, crc))
            return false;
        if (crc != range.crc)
            bad[range.owner] = 1;
    }
    for (std::uint32_t i = 0; i < owners.size(); ++i)
        if (bad[i])
            damaged.push_back(i);
    return true;
}

std::string ProjectChecksums::describe(const Owner& owner)
{
    const std::string name = "'" + owner.name + "'";
    switch (owner.kind) {
    case Kind::Frame:
        return "the project file's header";
    case Kind::Root:
        return "the project's element lists and settings";
    case Kind::Camera:
        return "the camera " + name;
    case Kind::SparseCloud:
        return "the sparse point cloud " + name;
    case Kind::DenseCloud:
        return "the dense point cloud " + name;
    case Kind::Mesh:
        return "the mesh " + name;
    case Kind::TexturedMesh:
        return "the textured mesh " + name;
    case Kind::ControlPoint:
        return "the control point " + name;
    case Kind::Distance:
        return "the distance " + name;
    case Kind::Drawing:
        return "the drawing " + name;
    case Kind::Descriptors:
        return "the feature descriptors of the sparse point cloud " + name;
    }
    // Reached for kinds that read cast from a stored number with no enumerator here.
    return "an element " + name + " of unknown kind";
}

std::string ProjectChecksums::damagedLine(const Owner& owner)
{
    // The descriptors are the one plural phrase that describe returns.
    return describe(owner) + (owner.kind == Kind::Descriptors ? " are damaged" : " is damaged");
}

bool ProjectChecksums::blockIntact(std::istream& in, std::uint64_t fileSize, const ProjectFile::Header& header,
                                   const std::vector<ProjectFile::BlockEntry>& entries,
                                   const ProjectFile::BlockEntry& block, std::string& damage)
{
    // Searches from the back, so the last checksum block in the table counts if there are several.
    const auto found = std::find_if(entries.rbegin(), entries.rend(), [](const ProjectFile::BlockEntry& e) {
        return e.kind == ProjectFile::kChecksumsBlock;
    });
    // With no block and none announced in the header there is nothing to compare, and the block
    // passes. If the header announces checksums but the block is absent, the next test reports
    // damage.
    if (found == entries.rend() && header.checksums == 0)
        return true;
    ProjectChecksums sums;
    std::string why;
    if (found == entries.rend() || !sums.read(in, *found, fileSize, why)) {
        // Checksums of an unknown version cannot be judged, so the block passes instead of being
        // called damaged.
        if (sums.unknownVersion())
            return true;
        damage = "the project file's checksums are damaged";
        return false;
    }
    for (const Range& range : sums.ranges) {
        // A range matches when its firstId is 0 and it starts at the block's offset; the first
        // match decides the result.
        if (range.firstId != 0 || range.offset != block.offset)
            continue;
        std::uint32_t crc = 0;
        // A range that cannot be read counts as damaged, unlike in damagedOwners, where it ends
        // the whole check.
        if (!checksumOf(in, range.offset, range.length, crc) || crc != range.crc) {
            damage = damagedLine(sums.owners[range.owner]);
            return false;
        }
        return true;
    }
    damage = "the project file's checksums do not cover the block at " + std::to_string(block.offset);
    return false;
}
