#pragma once
// The ASTM E57 file layer, our own code: pages of 1020 data bytes and a
// CRC-32C (stored big-endian) each, the 48-byte file header, binary sections
// (compressed vectors of bit-packed records, blobs) and the XML section.
// Physical offsets count the checksums, logical offsets do not.
//
// Reading: E57Reader opens and checks the header, verifies the checksum of
// every page it reads and parses the XML; E57Records streams the records of
// one compressed vector, field by field. Writing: E57Builder appends binary
// sections and finishes the file with its XML and header; the writer and the
// tests use it (the tests to build files our writer does not make).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Xml.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace VeskIO {
namespace internal {
namespace e57 {

constexpr std::uint64_t kPageSize = 1024;
constexpr std::uint64_t kPageData = 1020;

std::uint32_t crc32c(const unsigned char* data, std::size_t size);
std::uint64_t logicalToPhysical(std::uint64_t logical);
// False when the physical offset falls in a checksum.
bool physicalToLogical(std::uint64_t physical, std::uint64_t& logical);

// A fresh random GUID text, "{xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx}".
std::string newGuid();

// One leaf of a record prototype.
struct FieldType {
    enum Kind { Float, Double, Integer, ScaledInteger };
    std::string name; // the leaf's element name ("a/b" below a nested structure)
    Kind kind = Double;
    std::int64_t minimum = 0, maximum = 0; // integers: raw limits
    double floatMinimum = 0, floatMaximum = 0;
    double scale = 1, offset = 0;
    // Bits per value in the bytestream (0 for a constant integer).
    int bits() const;
};

class E57Reader {
public:
    E57Reader() = default;
    ~E57Reader();
    E57Reader(const E57Reader&) = delete;
    E57Reader& operator=(const E57Reader&) = delete;

    // Opens the file, checks its header and the checksums of the XML's
    // pages and parses the XML. False with the reason in error.
    bool open(const std::string& path, std::string& error);
    Platform::XmlElement root() const;
    // Logical bytes from a logical offset; every page touched is verified.
    bool read(std::uint64_t logical, void* out, std::size_t size, std::string& error);
    std::uint64_t logicalLength() const { return mLogicalLength; }
    // A blob's bytes (its element: fileOffset and length).
    bool readBlob(const Platform::XmlElement& blob, std::string& bytes, std::string& error);

private:
    bool loadPage(std::uint64_t page, std::string& error);

    std::FILE* mFile = nullptr;
    std::uint64_t mPhysicalLength = 0;
    std::uint64_t mLogicalLength = 0;
    std::vector<unsigned char> mPage;
    std::uint64_t mPageIndex = ~std::uint64_t(0);
    std::unique_ptr<Platform::XmlDocument> mXml;
};

// Leaves of a prototype structure in order (the bytestreams' order). False
// for a node type that cannot be a record field.
bool prototypeFields(const Platform::XmlElement& prototype, std::vector<FieldType>& fields, std::string& error);

// The records of one compressed vector: next delivers up to max records of
// the wanted fields (doubles; scaled integers scaled, integers as doubles),
// one array per wanted field, and 0 at the end.
class E57Records {
public:
    E57Records(E57Reader& file, const Platform::XmlElement& vector);
    // Opens the section; wanted are the indexes of the fields to deliver
    // (into fields()). False with the reason in error.
    bool open(const std::vector<int>& wanted, std::string& error);
    const std::vector<FieldType>& fields() const { return mFields; }
    std::uint64_t recordCount() const { return mRecordCount; }
    // Fills out[w][0..n) for the wanted fields; n is returned, 0 at the end,
    // -1 on an error (in error).
    long long next(std::vector<std::vector<double>>& out, std::size_t max, std::string& error);

private:
    struct Stream {
        FieldType type;
        int bits = 0;
        std::vector<unsigned char> bytes;
        std::uint64_t bit = 0; // next bit to read in bytes
        std::uint64_t available() const;
        double take();
        void compact();
    };
    bool readPacket(std::string& error);

    E57Reader& mFile;
    Platform::XmlElement mVector;
    std::vector<FieldType> mFields;
    std::vector<int> mWanted;
    std::vector<Stream> mStreams; // one per wanted field
    std::uint64_t mRecordCount = 0;
    std::uint64_t mDelivered = 0;
    std::uint64_t mNextPacket = 0; // logical
    std::uint64_t mSectionEnd = 0; // logical
};

// Writes an E57 file: binary sections first, then the XML and the header.
class E57Builder {
public:
    explicit E57Builder(const std::string& path);
    ~E57Builder(); // a file not finished is removed
    E57Builder(const E57Builder&) = delete;
    E57Builder& operator=(const E57Builder&) = delete;

    bool isOpen() const { return mFile != nullptr; }
    // A value of record i for the field.
    using Source = std::function<double(std::uint64_t)>;
    // Writes a compressed-vector section of count records and returns the
    // element's XML (with its prototype and codecs), named as given.
    std::string compressedVector(const std::string& element, const std::vector<FieldType>& fields,
                                 const std::vector<Source>& sources, std::uint64_t count);
    // Writes a blob section and returns the element's XML.
    std::string blob(const std::string& element, const std::string& bytes);
    // Writes the XML (the e57Root's children, as text) and the header;
    // false when any write failed (the file is then removed).
    bool finish(const std::string& rootChildren);
    const std::string& error() const { return mError; }

private:
    void write(const void* data, std::size_t size);
    void align4();
    void flushPage();

    std::string mPath;
    VeskCore::AtomicOutputFile mOut;
    std::FILE* mFile = nullptr;
    std::vector<unsigned char> mPage; // the page being filled
    std::vector<unsigned char> mFirstPage;
    std::uint64_t mLogical = 0;
    bool mFailed = false;
    bool mFinished = false;
    std::string mError;
};

// XML texts of the value nodes.
std::string xmlString(const std::string& name, const std::string& value);
std::string xmlFloat(const std::string& name, double value);
std::string xmlInteger(const std::string& name, std::int64_t value);
// A field's prototype element.
std::string xmlPrototypeField(const FieldType& field);
// C-locale shortest round-trip text of a double.
std::string numberText(double value);

} // namespace e57
} // namespace internal
} // namespace VeskIO
