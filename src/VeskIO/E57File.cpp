/*
 * Reads and writes E57 files, whose content is a run of logical bytes cut into pages that each end
 * in a CRC-32C. When reading, E57Reader::open checks the header and parses the XML section; the
 * XML then gives the places of blobs and record sections, and E57Records::next turns the packets
 * of such a section into columns of doubles. When writing, E57Builder appends sections in the
 * order of the calls, and compressedVector and blob return the XML text that describes what they
 * wrote. The caller collects these texts and hands them to finish, which writes the XML and only
 * then the real header. Offsets in the header, the XML and the section headers are physical, those
 * inside the classes logical, so each crossing goes through logicalToPhysical or
 * physicalToLogical.
 */
#include "VeskIO/internal/E57File.h"
#include "VeskIO/internal/Binary.h"
#include "VeskIO/internal/TextIO.h"
#include "VeskCore/Utils/Crc32c.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>

namespace VeskIO {
namespace internal {
namespace e57 {

namespace {

// 8 bytes of signature, two 4-byte version numbers and four 8-byte values: 8 + 8 + 32 = 48.
constexpr std::uint64_t kHeaderSize = 48;
// A packet stores its length minus 1 in 16 bits, so 65535 + 1 is the longest that can be written.
constexpr std::size_t kMaxPacket = 65536;

// ok is only ever turned to false, so a caller can read several attributes and test once at the
// end. The returned value counts only while ok is still true. Negative numbers are refused.
std::uint64_t attributeU64(const Platform::XmlElement& e, const char* name, bool& ok)
{
    const char* text = e.attribute(name);
    long long v = 0;
    ok = ok && text && parseLong(text, v) && v >= 0;
    return static_cast<std::uint64_t>(v);
}

} // namespace

std::uint32_t crc32c(const unsigned char* data, std::size_t size) { return VeskCore::crc32c(data, size); }

// Each full page before the offset adds the bytes of its checksum: with 1020 data bytes in a page
// of 1024, logical 2050 is byte 10 of page 2 and so physical 2058.
std::uint64_t logicalToPhysical(std::uint64_t logical)
{
    return (logical / kPageData) * kPageSize + logical % kPageData;
}

// The reverse step: physical 2058 gives 2 * 1020 + 10 = 2050. An offset that falls on a checksum,
// such as 1022, belongs to no logical byte and gives false; logical is not to be used then.
bool physicalToLogical(std::uint64_t physical, std::uint64_t& logical)
{
    const std::uint64_t in = physical % kPageSize;
    logical = (physical / kPageSize) * kPageData + in;
    return in < kPageData;
}

std::string newGuid()
{
    // One generator per thread, seeded on the thread's first call, so threads share no state and
    // need no lock.
    static thread_local std::mt19937_64 random([] {
        std::random_device device;
        return (std::uint64_t(device()) << 32) ^ device();
    }());
    unsigned char b[16];
    for (int i = 0; i < 16; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(b + i, &v, 8);
    }
    // These two lines mark a random (version 4) GUID: the upper half of byte 6 becomes 4, and the
    // top two bits of byte 8 become 10. For example 0xA7 turns into 0x47 and 0xFF into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string out = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 38 characters with
        // the braces.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out + "}";
}

int FieldType::bits() const
{
    switch (kind) {
    case Float:
        return 32;
    case Double:
        return 64;
    default: {
        // Subtracted as unsigned numbers, so that even the full 64-bit range is computed without
        // signed overflow. Only the distance matters: -5 to 5 gives 10, which takes 4 bits, and 0
        // to 1023 takes 10.
        const std::uint64_t range = static_cast<std::uint64_t>(maximum) - static_cast<std::uint64_t>(minimum);
        int b = 0;
        // The test of b comes first because shifting a 64-bit value by 64 is undefined. Equal
        // bounds give 0 bits: the field is constant and takes no room in the file.
        while (b < 64 && (range >> b) != 0)
            ++b;
        return b;
    }
    }
}

// ---- Reading ----

E57Reader::~E57Reader()
{
    if (mFile)
        std::fclose(mFile);
}

bool E57Reader::loadPage(std::uint64_t page, std::string& error)
{
    // The last page read stays in memory, so small reads in sequence load and check a page once.
    if (page == mPageIndex)
        return true;
    if ((page + 1) * kPageSize > mPhysicalLength) {
        error = "the file ends before page " + std::to_string(page) + ".";
        return false;
    }
    mPage.resize(kPageSize);
    if (std::fseek(mFile, static_cast<long>(page * kPageSize), SEEK_SET) != 0 ||
        std::fread(mPage.data(), 1, kPageSize, mFile) != kPageSize) {
        error = "cannot read page " + std::to_string(page) + ".";
        return false;
    }
    // The checksum is stored with its highest byte first, unlike the header fields, which are
    // little-endian.
    const std::uint32_t stored = (std::uint32_t(mPage[1020]) << 24) | (std::uint32_t(mPage[1021]) << 16) |
                                 (std::uint32_t(mPage[1022]) << 8) | mPage[1023];
    if (crc32c(mPage.data(), kPageData) != stored) {
        // The buffer now holds the bad page, so the index is set to a value naming no page;
        // otherwise a later request for the page held before would be served these bytes.
        mPageIndex = ~std::uint64_t(0);
        error = "page " + std::to_string(page) + " has a bad checksum.";
        return false;
    }
    mPageIndex = page;
    return true;
}

bool E57Reader::read(std::uint64_t logical, void* out, std::size_t size, std::string& error)
{
    // The second test catches a sum that wraps around 64 bits and would look small.
    if (logical + size > mLogicalLength || logical + size < logical) {
        error = "a read beyond the end of the file.";
        return false;
    }
    auto* o = static_cast<unsigned char*>(out);
    while (size > 0) {
        const std::uint64_t page = logical / kPageData, at = logical % kPageData;
        if (!loadPage(page, error))
            return false;
        // Stops at the end of the page's data, so a checksum never reaches the caller. Four bytes
        // from logical 1018 take two from page 0 and two from page 1. When a later page fails, the
        // start of out has already been written.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kPageData - at));
        std::memcpy(o, mPage.data() + at, n);
        o += n;
        size -= n;
        logical += n;
    }
    return true;
}

bool E57Reader::open(const std::string& path, std::string& error)
{
    mFile = std::fopen(path.c_str(), "rb");
    if (!mFile) {
        error = "cannot open " + path + ".";
        return false;
    }
    std::fseek(mFile, 0, SEEK_END);
    const long long size = std::ftell(mFile);
    // Also catches a failed ftell, which returns -1.
    if (size < static_cast<long long>(kPageSize)) {
        error = "not an E57 file (shorter than a page).";
        return false;
    }
    // Provisional lengths from the file's size, rounded down to whole pages: read checks against
    // them and is needed to fetch the header that holds the real length.
    mPhysicalLength = static_cast<std::uint64_t>(size) / kPageSize * kPageSize;
    mLogicalLength = mPhysicalLength / kPageSize * kPageData;
    unsigned char h[kHeaderSize];
    if (!read(0, h, sizeof h, error))
        return false;
    if (std::memcmp(h, "ASTM-E57", 8) != 0) {
        error = "not an E57 file (no ASTM-E57 signature).";
        return false;
    }
    const auto major = getLE<std::uint32_t>(h + 8);
    const auto physicalLength = getLE<std::uint64_t>(h + 16);
    const auto xmlPhysical = getLE<std::uint64_t>(h + 24);
    const auto xmlLength = getLE<std::uint64_t>(h + 32);
    const auto pageSize = getLE<std::uint64_t>(h + 40);
    if (major != 1 || pageSize != kPageSize) {
        error = "E57 version " + std::to_string(major) + " with pages of " + std::to_string(pageSize) +
                " bytes is not read.";
        return false;
    }
    // The header may state less than the file holds, and bytes after that length are then ignored.
    // It may not state more, nor a part of a page.
    if (physicalLength > static_cast<std::uint64_t>(size) || physicalLength % kPageSize != 0) {
        error = "the header's length " + std::to_string(physicalLength) + " does not fit the file's " +
                std::to_string(size) + " bytes.";
        return false;
    }
    mPhysicalLength = physicalLength;
    mLogicalLength = physicalLength / kPageSize * kPageData;
    std::uint64_t xmlLogical = 0;
    // The XML's start is a physical offset, but its length counts logical bytes, without
    // checksums. The check comes before the string is allocated, so a false length cannot ask for
    // more than the file's size.
    if (!physicalToLogical(xmlPhysical, xmlLogical) || xmlLogical + xmlLength > mLogicalLength ||
        xmlLogical + xmlLength < xmlLogical) {
        error = "the XML section lies beyond the file.";
        return false;
    }
    std::string xml(static_cast<std::size_t>(xmlLength), '\0');
    if (!read(xmlLogical, xml.data(), xml.size(), error))
        return false;
    mXml = std::make_unique<Platform::XmlDocument>();
    Platform::XmlError xmlError;
    if (!mXml->parse(xml, &xmlError)) {
        error = "the XML section does not parse: " + xmlError.description + " (line " +
                std::to_string(xmlError.line) + ").";
        return false;
    }
    if (!root() || root().name() != "e57Root") {
        error = "the XML section has no e57Root.";
        return false;
    }
    return true;
}

Platform::XmlElement E57Reader::root() const
{
    // Gives an empty element until open has parsed the XML.
    return mXml ? mXml->firstChild() : Platform::XmlElement();
}

bool E57Reader::readBlob(const Platform::XmlElement& blob, std::string& bytes, std::string& error)
{
    bool ok = true;
    const std::uint64_t offset = attributeU64(blob, "fileOffset", ok);
    const std::uint64_t length = attributeU64(blob, "length", ok);
    std::uint64_t logical = 0;
    // The 16 bytes are the section's own header, ahead of the content. Both attributes were parsed
    // as signed numbers and so are below 2^63, which keeps this sum from wrapping.
    if (!ok || !physicalToLogical(offset, logical) || logical + 16 + length > mLogicalLength) {
        error = "blob '" + blob.name() + "' lies beyond the file.";
        return false;
    }
    unsigned char header[16];
    if (!read(logical, header, 16, error))
        return false;
    // The first byte, 0, marks a blob section. Its length has to cover header and content but may
    // be larger.
    if (header[0] != 0 || getLE<std::uint64_t>(header + 8) < 16 + length) {
        error = "blob '" + blob.name() + "' has no blob section.";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    return read(logical + 16, bytes.data(), bytes.size(), error);
}

namespace {

// Appends the fields in document order, which is also the order of the bytestreams in a packet, so
// an index into fields selects a stream too. Errors in attributes are gathered in error, which
// must therefore be empty on entry.
bool readFieldTypes(const Platform::XmlElement& node, const std::string& prefix, std::vector<FieldType>& fields,
                    std::string& error)
{
    for (Platform::XmlElement c = node.firstChild(); c; c = c.nextSibling()) {
        const char* type = c.attribute("type");
        const std::string t = type ? type : "";
        FieldType f;
        f.name = prefix + c.name();
        // Returns a value even after a failed parse; the failure shows only through error, tested
        // once for the whole field further down.
        auto number = [&](const char* name, double fallback) {
            const char* text = c.attribute(name);
            double v = fallback;
            if (text && !parseDouble(text, v))
                error = "attribute " + std::string(name) + " of field '" + f.name + "' is not a number.";
            return v;
        };
        auto integer = [&](const char* name, std::int64_t fallback) {
            const char* text = c.attribute(name);
            long long v = fallback;
            if (text && !parseLong(text, v))
                error = "attribute " + std::string(name) + " of field '" + f.name + "' is not an integer.";
            return static_cast<std::int64_t>(v);
        };
        if (t == "Float") {
            const char* precision = c.attribute("precision");
            // Only precision "single" gives 32-bit values; a missing or different precision means
            // double.
            f.kind = precision && std::string(precision) == "single" ? FieldType::Float : FieldType::Double;
            const double big = f.kind == FieldType::Float ? std::numeric_limits<float>::max()
                                                           : std::numeric_limits<double>::max();
            f.floatMinimum = number("minimum", -big);
            f.floatMaximum = number("maximum", big);
        } else if (t == "Integer" || t == "ScaledInteger") {
            f.kind = t == "Integer" ? FieldType::Integer : FieldType::ScaledInteger;
            // Without bounds the range is the full 64-bit one, so such a field takes 64 bits per
            // record.
            f.minimum = integer("minimum", std::numeric_limits<std::int64_t>::min());
            f.maximum = integer("maximum", std::numeric_limits<std::int64_t>::max());
            f.scale = number("scale", 1.0);
            f.offset = number("offset", 0.0);
            // Reversed bounds would make the unsigned range in bits() wrap to a huge number.
            if (f.maximum < f.minimum)
                error = "field '" + f.name + "' has its maximum below its minimum.";
        } else if (t == "Structure") {
            // A structure adds no field of its own, just its members under a path: x inside a
            // structure named pose becomes "pose/x".
            if (!readFieldTypes(c, f.name + "/", fields, error))
                return false;
            continue;
        } else {
            error = "field '" + f.name + "' of type '" + t + "' cannot be a record field.";
        }
        if (!error.empty())
            return false;
        fields.push_back(f);
    }
    return true;
}

} // namespace

bool prototypeFields(const Platform::XmlElement& prototype, std::vector<FieldType>& fields, std::string& error)
{
    fields.clear();
    return readFieldTypes(prototype, "", fields, error);
}

std::uint64_t E57Records::Stream::available() const
{
    // A constant field takes no bytes, so it never limits how many records are ready.
    if (bits == 0)
        return std::numeric_limits<std::uint64_t>::max();
    // Whole records only: 5 unread bytes of a 12-bit field make 40 / 12 = 3 records, and the
    // remaining 4 bits wait for the next packet.
    return (bytes.size() * 8 - bit) / static_cast<std::uint64_t>(bits);
}

double E57Records::Stream::take()
{
    // Nothing here checks for the end of the bytes: the caller must have seen from available()
    // that a record is left.
    const unsigned char* p = bytes.data() + bit / 8;
    switch (type.kind) {
    case FieldType::Float:
        bit += 32;
        return getLE<float>(p);
    case FieldType::Double:
        bit += 64;
        return getLE<double>(p);
    default: {
        std::uint64_t raw = 0;
        int got = 0;
        std::uint64_t b = bit;
        // Values are packed from the lowest bit up and may cross bytes. A 10-bit value starting at
        // bit 6 takes 2 bits from the first byte and then 8 from the next, placed above those two.
        // With 0 bits the loop does not run and the result is the minimum.
        while (got < bits) {
            const unsigned byte = bytes[b >> 3];
            const int at = static_cast<int>(b & 7);
            const int n = std::min(8 - at, bits - got);
            raw |= std::uint64_t((byte >> at) & ((1u << n) - 1)) << got;
            got += n;
            b += n;
        }
        bit = b;
        // The file stores the distance from the minimum: with a minimum of -5, raw 3 stands for
        // -2. The sum is unsigned, so it wraps in a defined way over the full range. As a double,
        // numbers beyond 2^53 may lose their last digits.
        const double value = static_cast<double>(static_cast<std::int64_t>(raw + static_cast<std::uint64_t>(type.minimum)));
        return type.kind == FieldType::ScaledInteger ? value * type.scale + type.offset : value;
    }
    }
}

void E57Records::Stream::compact()
{
    const std::size_t used = static_cast<std::size_t>(bit / 8);
    // Waits until more than 64 KiB are used up and they are more than half of the buffer, so each
    // erase moves fewer bytes than it removes.
    if (used > (1u << 16) && used * 2 > bytes.size()) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
        // Only whole bytes were dropped, so the position within the current byte stays the same.
        bit -= used * 8;
    }
}

E57Records::E57Records(E57Reader& file, const Platform::XmlElement& vector) : mFile(file), mVector(vector) {}

bool E57Records::open(const std::vector<int>& wanted, std::string& error)
{
    const char* type = mVector.attribute("type");
    if (!type || std::string(type) != "CompressedVector") {
        error = "'" + mVector.name() + "' is not a compressed vector.";
        return false;
    }
    bool ok = true;
    const std::uint64_t offset = attributeU64(mVector, "fileOffset", ok);
    mRecordCount = attributeU64(mVector, "recordCount", ok);
    if (!ok) {
        error = "'" + mVector.name() + "' has no valid fileOffset and recordCount.";
        return false;
    }
    if (!prototypeFields(mVector.firstChild("prototype"), mFields, error))
        return false;
    mWanted = wanted;
    mStreams.clear();
    // Stream w belongs to field wanted[w], and next fills its columns in the same order. A field
    // listed twice gets two streams.
    for (int w : wanted) {
        if (w < 0 || w >= static_cast<int>(mFields.size())) {
            error = "no such field.";
            return false;
        }
        Stream s;
        s.type = mFields[w];
        s.bits = s.type.bits();
        mStreams.push_back(std::move(s));
    }
    // Without records the section is not looked at, so its offset does not have to be valid.
    if (mRecordCount == 0)
        return true;
    std::uint64_t logical = 0;
    unsigned char header[32];
    if (!physicalToLogical(offset, logical) || !mFile.read(logical, header, 32, error)) {
        error = "the section of '" + mVector.name() + "' lies beyond the file.";
        return false;
    }
    const std::uint64_t sectionLength = getLE<std::uint64_t>(header + 8);
    const std::uint64_t dataOffset = getLE<std::uint64_t>(header + 16);
    // The first byte, 1, marks a compressed vector. The packets must start after the section's
    // 32-byte header.
    if (header[0] != 1 || sectionLength < 32 || logical + sectionLength > mFile.logicalLength() ||
        !physicalToLogical(dataOffset, mNextPacket) || mNextPacket < logical + 32) {
        error = "'" + mVector.name() + "' has no valid compressed-vector section.";
        return false;
    }
    mSectionEnd = logical + sectionLength;
    // The records' bits must fit the section: counts beyond the file fail
    // before anything is allocated.
    long double bits = 0;
    // Sums over all fields, not just the wanted ones, because the packets carry every stream.
    for (const FieldType& f : mFields)
        bits += f.bits();
    // Worked out in floating point, so a huge count cannot wrap to a small need. Three doubles are
    // 192 bits, so 1000 records need 24000 bytes.
    const long double needed = bits * static_cast<long double>(mRecordCount) / 8;
    // If all fields are constant, the records take no room and the section cannot limit their
    // number, so a fixed ceiling of 2^24 applies.
    if (needed > static_cast<long double>(sectionLength) || (bits == 0 && mRecordCount > (1u << 24))) {
        error = "the " + std::to_string(mRecordCount) + " records of '" + mVector.name() +
                "' do not fit its section of " + std::to_string(sectionLength) + " bytes.";
        return false;
    }
    return true;
}

bool E57Records::readPacket(std::string& error)
{
    unsigned char head[6];
    if (mNextPacket + 4 > mSectionEnd || !mFile.read(mNextPacket, head, 4, error)) {
        error = "the records of '" + mVector.name() + "' end before their count.";
        return false;
    }
    // The stored number is the length minus 1, so a packet has at least one byte and mNextPacket
    // always moves on.
    const std::uint64_t length = std::uint64_t(getLE<std::uint16_t>(head + 2)) + 1;
    if (mNextPacket + length > mSectionEnd) {
        error = "a packet of '" + mVector.name() + "' runs beyond its section.";
        return false;
    }
    const unsigned type = head[0];
    if (type == 1) {
        std::vector<unsigned char> packet(static_cast<std::size_t>(length));
        if (!mFile.read(mNextPacket, packet.data(), packet.size(), error))
            return false;
        // The stream count sits at bytes 4 and 5, so it is read only when the packet is long
        // enough to have them.
        const std::size_t streams = length >= 6 ? getLE<std::uint16_t>(packet.data() + 4) : 0;
        if (length < 6 || streams != mFields.size() || 6 + 2 * streams > length) {
            error = "a data packet of '" + mVector.name() + "' does not match its prototype.";
            return false;
        }
        // After the 6-byte head comes one 16-bit size per stream, then the streams back to back:
        // with 3 streams the data starts at byte 12.
        std::size_t at = 6 + 2 * streams;
        std::vector<std::size_t> start(streams), size(streams);
        for (std::size_t i = 0; i < streams; ++i) {
            size[i] = getLE<std::uint16_t>(packet.data() + 6 + 2 * i);
            start[i] = at;
            at += size[i];
        }
        // Checked before any copying, so the streams are left unchanged when a size is wrong.
        if (at > length) {
            error = "the bytestreams of a packet of '" + mVector.name() + "' run beyond it.";
            return false;
        }
        for (std::size_t w = 0; w < mWanted.size(); ++w) {
            Stream& s = mStreams[w];
            s.compact();
            const std::size_t f = static_cast<std::size_t>(mWanted[w]);
            // Appended to what is left from earlier packets, so a value split between two packets
            // is read as one. Streams of fields nobody asked for are passed over.
            s.bytes.insert(s.bytes.end(), packet.begin() + static_cast<std::ptrdiff_t>(start[f]),
                           packet.begin() + static_cast<std::ptrdiff_t>(start[f] + size[f]));
        }
    } else if (type != 0 && type != 2) {
        error = "a packet of '" + mVector.name() + "' has the unknown type " + std::to_string(type) + ".";
        return false;
    }
    // Packets of type 0 and 2 get here without being decoded: they are stepped over by their
    // length.
    mNextPacket += length;
    return true;
}

// Gives the number of records put into out, 0 when all have been delivered or max is 0, and -1 on
// failure. It may deliver fewer than max, so callers go on until 0 or -1.
long long E57Records::next(std::vector<std::vector<double>>& out, std::size_t max, std::string& error)
{
    out.resize(mStreams.size());
    const std::uint64_t remaining = mRecordCount - mDelivered;
    if (remaining == 0 || max == 0)
        return 0;
    const std::uint64_t want = std::min<std::uint64_t>(max, remaining);
    // A record is complete only when every stream has its value, so the shortest stream decides.
    // If just constant fields are wanted, all records are ready without reading a packet.
    auto ready = [&] {
        std::uint64_t n = want;
        for (const Stream& s : mStreams)
            n = std::min(n, s.available());
        return n;
    };
    std::uint64_t n = ready();
    while (n < want && mNextPacket < mSectionEnd) {
        if (!readPacket(error))
            return -1;
        n = ready();
    }
    // Records are still due but the section is used up. If some were left they are delivered
    // first, and the call after that ends here.
    if (n == 0) {
        error = "the records of '" + mVector.name() + "' end after " + std::to_string(mDelivered) + " of " +
                std::to_string(mRecordCount) + ".";
        return -1;
    }
    for (std::size_t w = 0; w < mStreams.size(); ++w) {
        out[w].resize(static_cast<std::size_t>(n));
        for (std::uint64_t i = 0; i < n; ++i)
            out[w][static_cast<std::size_t>(i)] = mStreams[w].take();
    }
    mDelivered += n;
    return static_cast<long long>(n);
}

// ---- Writing ----

E57Builder::E57Builder(const std::string& path) : mPath(path), mOut(path), mFile(mOut.file())
{
    mPage.reserve(kPageData);
    if (!mFile) {
        mError = mOut.error() + ".";
        return;
    }
    // Holds the header's place, because the file's length and the XML's position are known only in
    // finish.
    const unsigned char zeros[kHeaderSize] = {};
    write(zeros, sizeof zeros);
}

// What was not finished is dropped with the output file.
E57Builder::~E57Builder() = default;

void E57Builder::flushPage()
{
    // Adds room for the checksum and fills a short last page with zeros.
    mPage.resize(kPageSize, 0);
    const std::uint32_t c = crc32c(mPage.data(), kPageData);
    mPage[1020] = static_cast<unsigned char>(c >> 24);
    mPage[1021] = static_cast<unsigned char>(c >> 16);
    mPage[1022] = static_cast<unsigned char>(c >> 8);
    mPage[1023] = static_cast<unsigned char>(c);
    // Page 0 is kept in memory because finish puts the header into it and needs its other bytes
    // for a new checksum.
    if (mFirstPage.empty())
        mFirstPage = mPage;
    // After the first failure nothing more is written and its message is kept. The counting goes
    // on, and finish reports the failure.
    if (mFile && !mFailed && std::fwrite(mPage.data(), 1, kPageSize, mFile) != kPageSize) {
        mFailed = true;
        mError = "cannot write " + mPath + ": " + std::strerror(errno) + ".";
    }
    mPage.clear();
}

void E57Builder::write(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const std::size_t n = std::min<std::size_t>(size, kPageData - mPage.size());
        mPage.insert(mPage.end(), p, p + n);
        p += n;
        size -= n;
        mLogical += n;
        // A full page goes out at once, so between calls mPage always has room and the loop always
        // makes progress. mLogical counts data bytes without checksums.
        if (mPage.size() == kPageData)
            flushPage();
    }
}

void E57Builder::align4()
{
    const unsigned char zeros[4] = {};
    // At 50 this adds 2 zeros. A page's 1020 data bytes are a multiple of 4, so the physical
    // offset is aligned as well.
    if (mLogical % 4)
        write(zeros, 4 - mLogical % 4);
}

// Asks sources[f] for record numbers from 0 to count - 1, field by field within a packet, so a
// source must answer for any record at any time and not just walk on. The returned XML has to
// reach finish through its argument, or the section cannot be found.
std::string E57Builder::compressedVector(const std::string& element, const std::vector<FieldType>& fields,
                                         const std::vector<Source>& sources, std::uint64_t count)
{
    align4();
    const std::uint64_t start = mLogical;
    const std::size_t streams = fields.size();
    const std::size_t head = 6 + 2 * streams;
    std::uint64_t bitsPerRecord = 0;
    for (const FieldType& f : fields)
        bitsPerRecord += static_cast<std::uint64_t>(f.bits());
    // Records per packet: a multiple of 8, so that every bytestream of a
    // packet ends on a byte.
    std::uint64_t perPacket = count;
    if (bitsPerRecord > 0) {
        // The 3 leaves room for padding to a multiple of 4. Three doubles give 65521 * 8 / 192 =
        // 2730, rounded down to 2728 records, and a packet of 12 + 65472 = 65484 bytes. The floor
        // of 8 below keeps the packet loop from standing still.
        perPacket = ((kMaxPacket - head - 3) * 8 / bitsPerRecord) / 8 * 8;
        perPacket = std::max<std::uint64_t>(perPacket, 8);
    }
    auto streamBytes = [&](const FieldType& f, std::uint64_t records) {
        return (records * static_cast<std::uint64_t>(f.bits()) + 7) / 8;
    };
    auto packetLength = [&](std::uint64_t records) {
        std::uint64_t n = head;
        for (const FieldType& f : fields)
            n += streamBytes(f, records);
        return (n + 3) / 4 * 4;
    };
    std::uint64_t sectionLength = 32;
    // perPacket is 0 only when there are no records and no bits, and must not be divided by then.
    const std::uint64_t packets = perPacket == 0 ? 0 : (count + perPacket - 1) / perPacket;
    if (packets > 0)
        sectionLength += (packets - 1) * packetLength(perPacket) + packetLength(count - (packets - 1) * perPacket);
    unsigned char header[32] = {};
    header[0] = 1;
    putLE<std::uint64_t>(header + 8, sectionLength);
    putLE<std::uint64_t>(header + 16, logicalToPhysical(start + 32));
    // The place of an index section; 0 because none is written.
    putLE<std::uint64_t>(header + 24, 0);
    write(header, sizeof header);
    std::vector<unsigned char> packet;
    for (std::uint64_t first = 0; first < count; first += perPacket) {
        const std::uint64_t records = std::min<std::uint64_t>(perPacket, count - first);
        const std::uint64_t length = packetLength(records);
        // Zeroed for each packet, because the bit packing only sets bits and the padding must be
        // 0.
        packet.assign(static_cast<std::size_t>(length), 0);
        packet[0] = 1;
        putLE<std::uint16_t>(packet.data() + 2, static_cast<std::uint16_t>(length - 1));
        putLE<std::uint16_t>(packet.data() + 4, static_cast<std::uint16_t>(streams));
        std::size_t at = head;
        for (std::size_t f = 0; f < streams; ++f) {
            const FieldType& type = fields[f];
            const std::uint64_t bytes = streamBytes(type, records);
            putLE<std::uint16_t>(packet.data() + 6 + 2 * f, static_cast<std::uint16_t>(bytes));
            unsigned char* p = packet.data() + at;
            const int bits = type.bits();
            std::uint64_t bit = 0;
            for (std::uint64_t r = 0; r < records; ++r) {
                const double v = sources[f](first + r);
                if (type.kind == FieldType::Float) {
                    putLE<float>(p + 4 * r, static_cast<float>(v));
                } else if (type.kind == FieldType::Double) {
                    putLE<double>(p + 8 * r, v);
                } else if (bits > 0) {
                    // Reverses what Stream::take does: with a scale of 0.001 and an offset of 0,
                    // 1.2344 is stored as 1234. Values outside the bounds are clamped to the
                    // nearer one.
                    double q = type.kind == FieldType::ScaledInteger ? (v - type.offset) / type.scale : v;
                    q = std::round(q);
                    const double lo = static_cast<double>(type.minimum), hi = static_cast<double>(type.maximum);
                    q = q < lo ? lo : q > hi ? hi : q; // NaN stays and becomes the minimum below
                    const std::uint64_t raw =
                        q == q ? static_cast<std::uint64_t>(static_cast<std::int64_t>(q)) -
                                     static_cast<std::uint64_t>(type.minimum)
                               : 0;
                    // Lowest bits first, as take reads them. The second value of a 12-bit field
                    // starts at bit 12: its low 4 bits fill the upper half of byte 1, the other 8
                    // fill byte 2.
                    for (int b = 0; b < bits;) {
                        const int in = static_cast<int>(bit & 7);
                        const int n = std::min(8 - in, bits - b);
                        p[bit >> 3] |= static_cast<unsigned char>(((raw >> b) & ((1u << n) - 1)) << in);
                        b += n;
                        bit += static_cast<std::uint64_t>(n);
                    }
                }
            }
            at += static_cast<std::size_t>(bytes);
        }
        write(packet.data(), packet.size());
    }
    std::string xml = "<" + element + " type=\"CompressedVector\" fileOffset=\"" +
                      std::to_string(logicalToPhysical(start)) + "\" recordCount=\"" + std::to_string(count) +
                      "\"><prototype type=\"Structure\">";
    for (const FieldType& f : fields)
        xml += xmlPrototypeField(f);
    xml += "</prototype><codecs type=\"Vector\" allowHeterogeneousChildren=\"1\"></codecs></" + element + ">";
    return xml;
}

std::string E57Builder::blob(const std::string& element, const std::string& bytes)
{
    align4();
    const std::uint64_t start = mLogical;
    unsigned char header[16] = {};
    // The section's length includes its 16-byte header, while the length in the XML is the content
    // alone; readBlob compares the two on this basis.
    putLE<std::uint64_t>(header + 8, 16 + bytes.size());
    write(header, sizeof header);
    write(bytes.data(), bytes.size());
    return "<" + element + " type=\"Blob\" fileOffset=\"" + std::to_string(logicalToPhysical(start)) +
           "\" length=\"" + std::to_string(bytes.size()) + "\"/>";
}

bool E57Builder::finish(const std::string& rootChildren)
{
    // Also the answer to a second call, as mFile is cleared below.
    if (!mFile)
        return false;
    align4();
    const std::uint64_t xmlStart = mLogical;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<e57Root type=\"Structure\" xmlns=\"http://www.astm.org/COMMIT/E57/2010-e57-v1.0\">\n" +
                            rootChildren + "</e57Root>\n";
    write(xml.data(), xml.size());
    // The zeros written by the constructor guarantee at least one page, so mFirstPage is filled
    // from here on, even for a tiny file.
    if (!mPage.empty())
        flushPage();
    // Rounded up to whole pages: 1021 logical bytes need 2 pages, or 2048 bytes.
    const std::uint64_t physicalLength = (mLogical + kPageData - 1) / kPageData * kPageSize;
    unsigned char h[kHeaderSize] = {};
    std::memcpy(h, "ASTM-E57", 8);
    putLE<std::uint32_t>(h + 8, 1);
    putLE<std::uint32_t>(h + 12, 0);
    putLE<std::uint64_t>(h + 16, physicalLength);
    putLE<std::uint64_t>(h + 24, logicalToPhysical(xmlStart));
    putLE<std::uint64_t>(h + 32, xml.size());
    putLE<std::uint64_t>(h + 40, kPageSize);
    std::memcpy(mFirstPage.data(), h, sizeof h);
    // Page 0 went out with a checksum over the zeros, so it is computed again over the real
    // header.
    const std::uint32_t c = crc32c(mFirstPage.data(), kPageData);
    mFirstPage[1020] = static_cast<unsigned char>(c >> 24);
    mFirstPage[1021] = static_cast<unsigned char>(c >> 16);
    mFirstPage[1022] = static_cast<unsigned char>(c >> 8);
    mFirstPage[1023] = static_cast<unsigned char>(c);
    if (!mFailed && (std::fseek(mFile, 0, SEEK_SET) != 0 ||
                     std::fwrite(mFirstPage.data(), 1, kPageSize, mFile) != kPageSize)) {
        mFailed = true;
        mError = "cannot write " + mPath + ": " + std::strerror(errno) + ".";
    }
    // The stream was borrowed from mOut, which now either discards the output or commits it.
    mFile = nullptr;
    if (mFailed) {
        mOut.discard();
        return false;
    }
    if (!mOut.commit()) {
        mError = mOut.error() + ".";
        return false;
    }
    mFinished = true;
    return true;
}

// ---- XML texts ----

std::string numberText(double value)
{
    char text[64];
    // Writes the shortest text that reads back as the same double, with a point whatever the
    // locale. It adds no terminator, hence the end pointer.
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string xmlString(const std::string& name, const std::string& value)
{
    std::string escaped;
    std::size_t at = 0;
    for (std::size_t end = value.find("]]>"); end != std::string::npos; end = value.find("]]>", at)) {
        // A CDATA section ends at its first "]]>", so the text is cut between the brackets and the
        // ">" and goes on in a new section. The ">" left at the start of the next part cannot
        // match again, so the search always moves on.
        escaped += value.substr(at, end + 2 - at) + "]]><![CDATA[";
        at = end + 2;
    }
    escaped += value.substr(at);
    return "<" + name + " type=\"String\"><![CDATA[" + escaped + "]]></" + name + ">";
}

std::string xmlFloat(const std::string& name, double value)
{
    return "<" + name + " type=\"Float\">" + numberText(value) + "</" + name + ">";
}

std::string xmlInteger(const std::string& name, std::int64_t value)
{
    return "<" + name + " type=\"Integer\">" + std::to_string(value) + "</" + name + ">";
}

// Writes the attributes that readFieldTypes reads back. The bounds must be the ones the records
// were packed with, as a reader derives the bits per value from them.
std::string xmlPrototypeField(const FieldType& f)
{
    switch (f.kind) {
    case FieldType::Float:
        return "<" + f.name + " type=\"Float\" precision=\"single\" minimum=\"" + numberText(f.floatMinimum) +
               "\" maximum=\"" + numberText(f.floatMaximum) + "\"/>";
    case FieldType::Double:
        // No precision is given, which readFieldTypes takes as double.
        return "<" + f.name + " type=\"Float\" minimum=\"" + numberText(f.floatMinimum) + "\" maximum=\"" +
               numberText(f.floatMaximum) + "\"/>";
    case FieldType::Integer:
        return "<" + f.name + " type=\"Integer\" minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" +
               std::to_string(f.maximum) + "\"/>";
    case FieldType::ScaledInteger:
        return "<" + f.name + " type=\"ScaledInteger\" minimum=\"" + std::to_string(f.minimum) + "\" maximum=\"" +
               std::to_string(f.maximum) + "\" scale=\"" + numberText(f.scale) + "\" offset=\"" +
               numberText(f.offset) + "\"/>";
    }
    return {};
}

} // namespace e57
} // namespace internal
} // namespace VeskIO
