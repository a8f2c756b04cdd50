/*
 * Reads a PLY file, text or little-endian binary, into matrices with one column per vertex or
 * face. A read clears the old results, parses the header into two ordered property lists, checks
 * the declared counts against the file size, allocates, and then runs the body reader for the
 * format. The property lists drive everything after the header: they decide which matrices exist
 * and how each record is decoded, so their order must stay that of the file. All bytes come
 * through one buffered source whose end flag and remaining size the body readers consult. Failures
 * end as a message and a false result.
 */
#include "VeskCore/Utils/PlyFileReader.h"

#include "VeskCore/memory/ScratchArray.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <type_traits>

namespace {

// Bytes per value, indexed by the type codes in the order in which typeCode lists its words. The
// final 0 belongs to the invalid type and marks a value that cannot be read.
const std::size_t kTypeSize[] = {1, 1, 4, 4, 4, 8, 0};

// One value of a binary body, kept in the widest forms the reader needs.
struct Value {
    double real = 0;
    std::int64_t integer = 0; // exact for the integer types
    bool isInteger = true;
};

// Carriage return counts as space, so tokens of a CR LF file carry no stray character.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

// Whitespace-separated tokens of one line.
class Tokens {
public:
    // Only pointers into the line are kept: the string must outlive the object and stay unchanged
    // while tokens are taken.
    explicit Tokens(const std::string& line) : mBegin(line.data()), mEnd(line.data() + line.size()) {}

    bool next(const char*& first, const char*& last)
    {
        while (mBegin < mEnd && isSpace(*mBegin))
            ++mBegin;
        if (mBegin == mEnd)
            return false;
        // The token is the half-open range from first to last. It is never empty, because leading
        // space was skipped and the end was ruled out.
        first = mBegin;
        while (mBegin < mEnd && !isSpace(*mBegin))
            ++mBegin;
        last = mBegin;
        return true;
    }

    template <class T>
    bool number(T& value)
    {
        const char* first = nullptr;
        const char* last = nullptr;
        if (!next(first, last))
            return false;
        // from_chars accepts no leading plus, so one is stepped over. "+5" reads as 5, while "+-5"
        // keeps its plus and is refused.
        if (*first == '+' && last - first > 1 && first[1] != '-')
            ++first;
        auto r = std::from_chars(first, last, value);
        // The whole token must be used up: "12abc" fails, and so does "1.5" for an integer. A
        // number beyond the range of T also fails, such as "1e39" for a float.
        return r.ec == std::errc() && r.ptr == last;
    }

    // A value of a declared type, read and converted to double.
    bool typed(int type, double& value)
    {
        if (type == PlyFileReader::Float || type == PlyFileReader::Double)
            return number(value);
        // All integer types are read through long long, so "1.0" is refused where the header
        // declares an int.
        long long i = 0;
        if (!number(i))
            return false;
        value = static_cast<double>(i);
        return true;
    }

private:
    const char* mBegin;
    const char* mEnd;
};

// The little-endian value of a binary type at p.
bool readValue(int type, const char* p, Value& v)
{
    // The caller guarantees that the full width of the type is present at p. Values are copied out
    // with memcpy because a record can start at any address, aligned or not. An unsigned value
    // passes through its own type first, so 4294967295 stays positive in the 64-bit field.
    v.isInteger = true;
    switch (type) {
    case PlyFileReader::Char: v.integer = static_cast<signed char>(*p); break;
    case PlyFileReader::UChar: v.integer = static_cast<unsigned char>(*p); break;
    case PlyFileReader::Int: { std::int32_t i; std::memcpy(&i, p, 4); v.integer = i; break; }
    case PlyFileReader::UInt: { std::uint32_t u; std::memcpy(&u, p, 4); v.integer = u; break; }
    case PlyFileReader::Float: { float f; std::memcpy(&f, p, 4); v.real = f; v.isInteger = false; break; }
    case PlyFileReader::Double: { double d; std::memcpy(&d, p, 8); v.real = d; v.isInteger = false; break; }
    default: return false;
    }
    // Integers fill the real form too, so callers that want a double need not ask which kind was
    // read.
    if (v.isInteger)
        v.real = static_cast<double>(v.integer);
    return true;
}

// Truncation toward zero, refusing values without an integer form.
bool truncateToInt64(double v, std::int64_t& out)
{
    // Converting a double outside the 64-bit range is undefined in C++. The limits lie slightly
    // inside that range, and NaN and infinities are refused with them.
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18)
        return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

bool toInt32(const Value& v, std::int32_t& out)
{
    std::int64_t i = v.integer;
    if (!v.isInteger && !truncateToInt64(v.real, i))
        return false;
    // An unsigned 4294967295 becomes -1 here. For list lengths and vertex indices this turns
    // values above 2147483647 negative, and the callers refuse negatives.
    if (v.isInteger) {
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(i)); // the 32 bits
        return true;
    }
    // A real value is truncated first, so 2.9 gives 2, and is refused when the result does not
    // fit; it is never wrapped like an integer.
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(i);
    return true;
}

std::uint8_t toByte(const Value& v)
{
    // A real value without an integer form counts as 0. Otherwise the low 8 bits are kept, which
    // leaves an unsigned byte unchanged.
    std::int64_t i = v.integer;
    if (!v.isInteger && !truncateToInt64(v.real, i))
        i = 0;
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(i) & 0xFF);
}

} // namespace

// The file read through a window of a few megabytes, with line reading that
// behaves like std::getline on a binary stream: the end is reached when a
// read meets the end of the data. The whole file is never held at once.
class PlyFileReader::Source {
public:
    // Set when a read meets the end, not when the last byte is consumed. A last line without a
    // line feed is therefore returned with this flag already set, and callers must use the line
    // before they test the flag.
    bool eof = false;

    // False when the file cannot be opened or its size is unknown.
    bool open(const std::string& path)
    {
        std::error_code ec;
        // The remaining-byte checks need a size known beforehand, which pipes and directories do
        // not offer.
        if (!std::filesystem::is_regular_file(path, ec))
            return false;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec)
            return false;
        mFile.open(path, std::ios::binary);
        if (!mFile)
            return false;
        mSize = static_cast<std::uint64_t>(size);
        return true;
    }
    // A read of the file failed before its end.
    bool bad() const { return mBad; }
    std::uint64_t size() const { return mSize; }
    // Counts from the logical position, so bytes already buffered but not yet consumed are
    // included.
    std::uint64_t remaining() const { return mSize - mPos; }

    bool getLine(std::string& line)
    {
        // The line feed is consumed but not returned; a carriage return before it stays in the
        // line. An empty line returns true, and false means that no data was left at all.
        line.clear();
        if (remaining() == 0) {
            eof = true;
            return false;
        }
        for (;;) {
            const char* begin = mBuffer.data() + mStart;
            const std::size_t held = mBuffer.size() - mStart;
            const void* nl = held > 0 ? std::memchr(begin, '\n', held) : nullptr;
            if (nl) {
                const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
                line.append(begin, n);
                consume(n + 1);
                return true;
            }
            // The line runs past the window: the part held is saved before fill discards it, and
            // the search goes on in the next window. A line may thus span several windows.
            line.append(begin, held);
            consume(held);
            if (remaining() == 0 || !fill(1)) {
                eof = true;
                return true;
            }
        }
    }

    bool value(int type, Value& v)
    {
        // An unknown type has size 0 and is handled like the end of the data, since its width
        // cannot be skipped.
        const std::size_t size = type >= 0 && type < Invalid ? kTypeSize[type] : 0;
        if (size == 0 || remaining() < size || !fill(size)) {
            // A value cut off by the end uses up the rest, so later reads fail as well instead of
            // decoding the leftover bytes.
            consume(mBuffer.size() - mStart);
            mPos = mSize;
            eof = true;
            return false;
        }
        // The pointer survives consume, which only advances counters; the buffer itself is changed
        // by fill alone.
        const char* p = mBuffer.data() + mStart;
        consume(size);
        return readValue(type, p, v);
    }

    // The next n bytes (n <= remaining()), valid until the next read; null
    // when the file ends before them.
    const char* take(std::size_t n)
    {
        if (remaining() < n || !fill(n)) {
            consume(mBuffer.size() - mStart);
            mPos = mSize;
            eof = true;
            return nullptr;
        }
        const char* p = mBuffer.data() + mStart;
        consume(n);
        return p;
    }

private:
    // Usual size of one read from disk, 4 MB. A larger single request enlarges the read to fit.
    static constexpr std::size_t kChunk = std::size_t(4) << 20;

    void consume(std::size_t n)
    {
        // Both positions must move together, because fill works out the unread part of the file
        // from mPos and the bytes still held.
        mStart += n;
        mPos += n;
    }
    // At least n bytes held from the current position (n <= remaining()).
    bool fill(std::size_t n)
    {
        if (mBuffer.size() - mStart >= n)
            return true;
        // Consumed bytes are dropped only when more are needed, so the move to the front happens
        // once per refill and not once per value.
        mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mStart));
        mStart = 0;
        // Everything up to mPos plus the bytes held has already been read from disk; the rest is
        // what can still be requested.
        const std::uint64_t unread = mSize - mPos - mBuffer.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(unread, std::max(kChunk, n)));
        const std::size_t held = mBuffer.size();
        mBuffer.resize(held + want);
        mFile.read(mBuffer.data() + held, static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(std::max<std::streamsize>(mFile.gcount(), 0));
        mBuffer.resize(held + got);
        if (got < want) {
            // The file is shorter than it was: the rest cannot be read.
            mBad = true;
            // The size shrinks to what was really obtained, so remaining() reaches 0 and the
            // callers' loops end. The flag set above lets read() report this as a read error.
            mSize = mPos + mBuffer.size();
        }
        return mBuffer.size() >= n;
    }

    std::ifstream mFile;
    std::vector<char> mBuffer;
    std::size_t mStart = 0;  // current position in mBuffer
    std::uint64_t mPos = 0;  // current position in the file
    std::uint64_t mSize = 0;
    bool mBad = false;
};

PlyFileReader::PlyFileReader() { reset(); }

PlyFileReader::~PlyFileReader() = default;

bool PlyFileReader::fail(const std::string& message)
{
    // Returns false so that callers can report and leave in one statement. Values read up to that
    // point stay in the matrices.
    mError = message;
    return false;
}

bool PlyFileReader::complete(Eigen::Index vertices, std::int32_t faces)
{
    // Both body readers end here with the number of records they finished. This separates a file
    // that merely lacks its last line feed, where the counts agree, from one that stops early.
    if (vertices != static_cast<Eigen::Index>(mVertexCount))
        return fail("The file ends after " + std::to_string(vertices) + " of " + std::to_string(mVertexCount) +
                    " vertices.");
    if (faces != mFaceCount)
        return fail("The file ends after " + std::to_string(faces) + " of " + std::to_string(mFaceCount) + " faces.");
    // Faces after the last with vertices have none.
    if (mFaces.rows() > 0 && mFaces.cols() != mFaceCount)
        mFaces.conservativeResizeLike(Eigen::MatrixXi::Zero(mFaces.rows(), mFaceCount));
    return true;
}

bool PlyFileReader::holdFace(std::int32_t f, int corners, const Source& in)
{
    // Grown with the faces read, never beyond what the bytes left can hold,
    // so a file that ends early fails at the face where it ends; the faces
    // read keep their vertices when a later one has more. A matrix far
    // larger than the file (one face of many corners among many small ones)
    // is refused.
    const Eigen::Index rows = std::max<Eigen::Index>(mFaces.rows(), corners);
    Eigen::Index cols = mFaces.cols();
    if (f >= cols) {
        // Growth is geometric but bounded by the faces the remaining bytes could hold and by the
        // declared count. With plenty of data and a large count, the first face reserves 4096
        // columns, and face 4096 raises that to 2 * 4096 + 4096 = 12288.
        const std::uint64_t fit = in.remaining() / std::max<std::uint64_t>(mMinFaceBytes, 1);
        const std::uint64_t wanted = std::min<std::uint64_t>(2 * std::uint64_t(cols) + 4096, std::uint64_t(f) + 1 + fit);
        cols = static_cast<Eigen::Index>(
            std::max<std::uint64_t>(std::uint64_t(f) + 1, std::min<std::uint64_t>(wanted, std::uint64_t(mFaceCount))));
    }
    if (rows == mFaces.rows() && cols == mFaces.cols())
        return true;
    // The limit is eight times the file size plus 1 MB. For a file of 1,000,000 bytes that is
    // 9,048,576 bytes: 3 rows by 10,000 faces need 120,000 and pass, 255 rows by 10,000 faces need
    // 10,200,000 and are refused.
    if (std::uint64_t(rows) * std::uint64_t(cols) * sizeof(int) > 8 * in.size() + (std::uint64_t(1) << 20))
        return false;
    // Faces already read are kept and new cells are 0. A triangle in a matrix of four rows
    // therefore has 0 in its last row, which is padding and not a corner.
    mFaces.conservativeResizeLike(Eigen::MatrixXi::Zero(rows, cols));
    return true;
}

void PlyFileReader::reset()
{
    // Run by the constructor and at the start of each read, so nothing of an earlier file remains.
    // mMinFaceBytes is not cleared here; prepareBuffers sets it before holdFace needs it.
    mError.clear();
    mFormat = Unreadable;
    mVertexCount = 0;
    mFaceCount = 0;
    mPerCornerTexCoords = false;
    mTexNumber = false;
    mVertexProperties.clear();
    mFaceProperties.clear();
    mVertices.resize(0, 0);
    mColors.resize(0, 0);
    mNormals.resize(0, 0);
    mIds.resize(0, 0);
    mFlags.resize(0, 0);
    mTexCoords.resize(0, 0);
    mFaces.resize(0, 0);
    mScalarField.resize(0);
    mTextureFile.clear();
}

int PlyFileReader::typeCode(const std::string& word)
{
    // The positions are the type codes, so this order is bound to that of kTypeSize.
    static const char* const words[] = {"char", "uchar", "int", "uint", "float", "double"};
    for (int i = 0; i < 6; ++i)
        if (word == words[i])
            return i;
    return Invalid;
}

bool PlyFileReader::isSupportedVertexProperty(const std::string& name, int type)
{
    const bool real = type == Float || type == Double;
    const bool integer = type == Int || type == UInt;
    // Float and double are both accepted for these names, because the body readers convert to the
    // type of the target matrix.
    if (name == "x" || name == "y" || name == "z" || name == "nx" || name == "ny" || name == "nz" ||
        name == "texture_u" || name == "texture_v" || name == "scalar_Scalar_field")
        return real;
    // Colours of another type are not supported: a float "red" is renamed by the header parser,
    // read past and never stored.
    if (name == "red" || name == "green" || name == "blue")
        return type == UChar;
    if (name == "id" || name == "flags" || name == "frame")
        return integer;
    return false;
}

bool PlyFileReader::declaresVertex(const char* a, const char* b, const char* c) const
{
    // True when at least one of the names is declared. The first must not be null; the others may
    // be. Only supported properties keep their names, so a match also means that the type fits.
    for (const VertexProperty& p : mVertexProperties)
        if (p.name == a || (b && p.name == b) || (c && p.name == c))
            return true;
    return false;
}

bool PlyFileReader::declaresColors() const { return declaresVertex("red", "green", "blue"); }
bool PlyFileReader::declaresNormals() const { return declaresVertex("nx", "ny", "nz"); }

bool PlyFileReader::declaresTexCoords() const
{
    // Texture coordinates may come from the vertices or from a list on each face; either is
    // enough.
    if (declaresVertex("texture_u", "texture_v"))
        return true;
    for (const FaceProperty& p : mFaceProperties)
        if (p.name == "texcoord")
            return true;
    return false;
}

bool PlyFileReader::read(const std::string& path)
{
    reset();
    // The source is local, so the file is closed on every way out.
    Source in;
    if (!in.open(path))
        return fail("Cannot open " + path + ".");
    if (!parseHeader(in))
        return false;
    // Allocation failures are caught here too and become an error message like any other.
    try {
        if (!prepareBuffers(in))
            return false;
        const bool ok = mFormat == Ascii ? readAsciiBody(in) : readBinaryBody(in);
        // Tested before the body's own result: a short read also makes the body fail, and its
        // message would wrongly blame the content of the file.
        if (in.bad())
            return fail("Cannot read " + path + ".");
        return ok;
    } catch (const std::exception& e) {
        return fail(std::string("Unreadable body: ") + e.what());
    }
}

bool PlyFileReader::parseHeader(Source& in)
{
    // The optional space at the end of each pattern accepts the carriage return that getLine
    // leaves on CR LF files. The patterns are static, so they are compiled once.
    static const std::regex plyLine(R"(^ply\s?$)");
    static const std::regex formatLine(R"(^format (\w+) 1.0\s?$)");
    static const std::regex vertexLine(R"(^element vertex (\d+)\s?$)");
    static const std::regex faceLine(R"(^element face (\d+)\s?$)");
    static const std::regex textureLine(R"(^comment TextureFile ([[:print:]]+)\s?$)");
    static const std::regex commentLine(R"(^comment\s?[[:print:]]*\s?$)");
    static const std::regex objInfoLine(R"(^obj_info\s?[[:print:]]*\s?$)");
    static const std::regex endLine(R"(^end_header\s?$)");

    std::string line;
    std::smatch m;
    if (!in.getLine(line) || !std::regex_match(line, plyLine))
        return fail("Not a PLY file: the first line is not \"ply\".");
    if (!in.getLine(line) || !std::regex_match(line, m, formatLine))
        return fail("No format line after \"ply\".");
    const std::string format = m[1].str();
    // Any other format word, binary_big_endian included, ends as Unreadable and is refused by
    // name.
    mFormat = format == "ascii" ? Ascii : format == "binary_little_endian" ? BinaryLittleEndian : Unreadable;
    if (mFormat == Unreadable)
        return fail("Unsupported format \"" + format + "\".");

    try {
        in.getLine(line);
        for (;;) {
            if (std::regex_match(line, m, vertexLine)) {
                // stoll throws when the digits exceed 64 bits, which the handler below turns into
                // an error. Counts above 2147483647 that still parse are refused here, since faces
                // are numbered with 32-bit integers.
                const long long v = std::stoll(m[1].str());
                if (v > std::numeric_limits<std::int32_t>::max())
                    return fail("Vertex count out of range.");
                mVertexCount = static_cast<std::uint32_t>(v);
                // The property parser stops at the first line that is not a property and returns
                // it, so the loop examines that line next instead of fetching another.
                line = parseVertexProperties(in);
            } else if (std::regex_match(line, m, faceLine)) {
                const long long f = std::stoll(m[1].str());
                if (f > std::numeric_limits<std::int32_t>::max())
                    return fail("Face count out of range.");
                mFaceCount = static_cast<std::int32_t>(f);
                line = parseFaceProperties(in);
            } else if (std::regex_match(line, m, textureLine)) {
                // This pattern must be tried before the general comment, which matches the same
                // line and would lose the name. A trailing space stays part of the name, a
                // trailing carriage return does not.
                mTextureFile = m[1].str();
                in.getLine(line);
            } else if (std::regex_match(line, commentLine) || std::regex_match(line, objInfoLine)) {
                in.getLine(line);
            } else {
                if (std::regex_match(line, endLine))
                    return true;
                return fail("Unknown header line \"" + line + "\".");
            }
            // When no data is left getLine leaves the line empty; this test reports a header that
            // was cut off instead of an unknown line.
            if (in.eof)
                return fail("The file ends inside the header.");
        }
    } catch (const std::exception& e) {
        return fail(std::string("Unreadable header: ") + e.what());
    }
}

std::string PlyFileReader::parseVertexProperties(Source& in)
{
    static const std::regex propertyLine(R"(^property (\w+) (\w+)\s?$)");
    mVertexProperties.clear();
    std::string line;
    std::smatch m;
    in.getLine(line);
    // Matches two words only. A list property on a vertex ends the loop, and parseHeader then
    // refuses it as an unknown line.
    while (std::regex_match(line, m, propertyLine)) {
        const int type = typeCode(m[1].str());
        if (type == Invalid)
            throw PlyFileReaderException("Unknown vertex property.");
        std::string name = m[2].str();
        if (!isSupportedVertexProperty(name, type))
            name = "unk";
        // Unsupported properties are kept under a neutral name, because their values still have to
        // be stepped over in every record. The real type is kept for that purpose.
        mVertexProperties.push_back({name, type});
        if (in.eof)
            return line;
        in.getLine(line);
    }
    return line;
}

std::string PlyFileReader::parseFaceProperties(Source& in)
{
    static const std::regex listLine(R"(^property (\w+) (\w+) (\w+) (\w+)\s?$)");
    static const std::regex scalarLine(R"(^property (\w+) (\w+)\s?$)");
    std::string line;
    std::smatch m;
    in.getLine(line);
    for (;;) {
        FaceProperty p;
        if (std::regex_match(line, m, listLine)) {
            // Values of a face property that cannot be sized cannot be
            // skipped, so such a header is refused.
            if (m[1].str() != "list")
                throw PlyFileReaderException("Unknown face property.");
            // "property list uchar int vertex_indices" is stored as uchar count, int values and
            // the name.
            p = {typeCode(m[2].str()), typeCode(m[3].str()), m[4].str()};
            if (p.countType == Invalid || p.valueType == Invalid)
                throw PlyFileReaderException("Unknown face property.");
        } else if (std::regex_match(line, m, scalarLine)) {
            // An invalid count type marks a single value. The body readers and the size estimate
            // rely on this mark to tell it from a list.
            p = {Invalid, typeCode(m[1].str()), m[2].str()};
            if (p.valueType == Invalid)
                throw PlyFileReaderException("Unknown face property.");
        } else {
            return line;
        }
        // Changes the layout of the texture matrix to three columns per face. Coordinates declared
        // on the vertices are then read but not stored.
        if (p.name == "texcoord")
            mPerCornerTexCoords = true;
        if (p.name == "texnumber")
            mTexNumber = true;
        mFaceProperties.push_back(p);
        if (in.eof)
            return line;
        in.getLine(line);
    }
}

bool PlyFileReader::prepareBuffers(const Source& in)
{
    // Every record takes at least this many bytes, so the declared counts
    // must fit the bytes left before anything is allocated.
    std::uint64_t vertexBytes = 0;
    // The shortest text value is one digit and its separator, 2 bytes; a binary value has its
    // fixed size. A vertex of three doubles thus needs 24 bytes in binary and at least 6 as text.
    for (const VertexProperty& p : mVertexProperties)
        vertexBytes += mFormat == Ascii ? 2 : kTypeSize[p.type];
    std::uint64_t faceBytes = 0;
    // A list may be empty, so only its length is certain to be there.
    for (const FaceProperty& p : mFaceProperties)
        faceBytes += mFormat == Ascii ? 2 : kTypeSize[p.countType == Invalid ? p.valueType : p.countType];
    if (mFaceCount < 0)
        return fail("Face count out of range.");
    mMinFaceBytes = std::max<std::uint64_t>(faceBytes, 1);
    // One byte of slack: the last ASCII line may lack its line feed.
    const std::uint64_t required = static_cast<std::uint64_t>(mVertexCount) * std::max<std::uint64_t>(vertexBytes, 1) +
                                   static_cast<std::uint64_t>(mFaceCount) * std::max<std::uint64_t>(faceBytes, 1);
    // 1000 binary vertices of 24 bytes and 2000 faces whose only property is a list with a uchar
    // length need at least 26,000 bytes. A small file that declares huge counts fails here, before
    // its matrices are allocated.
    if (required > in.remaining() + 1)
        return fail("The declared vertices and faces need more bytes than the file holds.");

    const Eigen::Index v = static_cast<Eigen::Index>(mVertexCount);
    // Big clouds are then read and later visited at random with fewer
    // page faults and address-cache misses.
    const auto zeroed = [v](auto& matrix) {
        // resize leaves the numbers unset, so the fill below is needed: a coordinate, colour
        // channel or normal component that the file does not declare must read as 0.
        matrix.resize(3, v);
        // The advice is given before the first write, as memory commonly gets its pages when it is
        // first touched.
        VeskCore::adviseHugePages(matrix.data(), sizeof(*matrix.data()) * static_cast<std::size_t>(matrix.size()));
        auto* data = matrix.data();
        using Scalar = std::remove_reference_t<decltype(*data)>;
#pragma omp parallel for schedule(static)
        for (Eigen::Index i = 0; i < matrix.size(); ++i)
            data[i] = Scalar(0);
    };
    zeroed(mVertices);
    // The tests match the names the body readers look for, so each matrix they write to has been
    // sized here. Matrices of undeclared attributes stay empty.
    if (declaresColors())
        zeroed(mColors);
    if (declaresNormals())
        zeroed(mNormals);
    if (declaresVertex("id"))
        mIds.setZero(1, v);
    if (declaresVertex("flags"))
        mFlags.setZero(1, v);
    // With coordinates per corner, 100 faces give 300 columns, and corner j of face f is column 3f
    // + j.
    if (declaresTexCoords())
        mTexCoords.setZero(2, mPerCornerTexCoords ? 3 * static_cast<Eigen::Index>(mFaceCount) : v);
    if (declaresVertex("scalar_Scalar_field"))
        mScalarField.setZero(v);
    return true;
}

bool PlyFileReader::readAsciiBody(Source& in)
{
    const Eigen::Index v = static_cast<Eigen::Index>(mVertexCount);
    Eigen::Index vertices = 0;
    std::string line;
    // The flag is already set when the header ended without a line feed. Both loops are then
    // skipped, and complete accepts the file only if it declares no vertices and no faces.
    if (!in.eof) {
        for (Eigen::Index i = 0; i < v; ++i) {
            if (!in.getLine(line))
                return fail("Vertex " + std::to_string(i) + " is missing.");
            // Each vertex takes exactly one line. Tokens beyond the declared properties are
            // ignored, while a missing one is an error.
            Tokens t(line);
            for (const VertexProperty& p : mVertexProperties) {
                const std::string& n = p.name;
                bool ok = true;
                if (n == "x" || n == "y" || n == "z") {
                    // The letters x, y and z follow each other in the character set, so the
                    // difference gives rows 0, 1 and 2.
                    ok = t.number(mVertices(n[0] - 'x', i));
                } else if (n == "nx" || n == "ny" || n == "nz") {
                    ok = t.number(mNormals(n[1] - 'x', i));
                } else if (n == "texture_u" || n == "texture_v") {
                    float f = 0;
                    ok = t.number(f);
                    // The value has been read in either case, which keeps the following tokens in
                    // step.
                    if (!mPerCornerTexCoords)
                        mTexCoords(n == "texture_u" ? 0 : 1, i) = f;
                } else if (n == "scalar_Scalar_field") {
                    ok = t.number(mScalarField(i));
                } else if (n == "red" || n == "green" || n == "blue") {
                    int c = 0;
                    ok = t.number(c);
                    // Only the low 8 bits are kept: 300 is stored as 44.
                    mColors(n == "red" ? 0 : n == "green" ? 1 : 2, i) = static_cast<std::uint8_t>(c & 0xFF);
                } else if (n == "id" || n == "flags" || n == "frame") {
                    // The 32 bits of a signed or unsigned value, as in a
                    // binary body.
                    long long u = 0;
                    // Accepts the signed and the unsigned 32-bit range together: 4294967295 and -1
                    // are both stored as -1. A frame value is checked in the same way but not
                    // stored.
                    ok = t.number(u) && u >= -0x80000000LL && u <= 0xFFFFFFFFLL;
                    if (ok && n != "frame")
                        (n == "id" ? mIds : mFlags)(0, i) = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
                } else {
                    double dropped = 0;
                    ok = t.typed(p.type, dropped);
                }
                if (!ok)
                    return fail("Vertex " + std::to_string(i) + ": unreadable value of \"" + n + "\".");
            }
            ++vertices;
            // The line just read was the last one. It has been counted, so a final vertex without
            // a line feed is still complete.
            if (in.eof)
                break;
        }
    }
    std::int32_t faces = 0;
    if (!in.eof) {
        for (std::int32_t f = 0; f < mFaceCount; ++f) {
            if (!in.getLine(line))
                return fail("Face " + std::to_string(f) + " is missing.");
            Tokens t(line);
            // Corner count of this face, 0 until its index list is read. A texcoord list declared
            // before the indices therefore fails the k > 0 test and is skipped like any unused
            // list.
            int k = 0;
            const std::string where = "Face " + std::to_string(f) + ": ";
            for (const FaceProperty& p : mFaceProperties) {
                if (p.name == "vertex_indices" && p.countType != Invalid) {
                    if (!t.number(k) || k < 0 || k > 255)
                        return fail(where + "unreadable vertex count.");
                    // Must come before the indices are stored, since it creates the column and
                    // rows they are written to.
                    if (!holdFace(f, k, in))
                        return fail(where + "more vertices than the file can hold.");
                    for (int j = 0; j < k; ++j) {
                        long long index = 0;
                        // Checked against the declared vertex count, so later users can index the
                        // vertex matrix with a stored corner directly.
                        if (!t.number(index) || index < 0 || index >= static_cast<long long>(mVertexCount))
                            return fail(where + "vertex index missing or out of range.");
                        mFaces(j, f) = static_cast<int>(index);
                    }
                } else if (p.name == "texcoord" && p.countType != Invalid && k > 0) {
                    int c = 0;
                    // A triangle must list 6 numbers: 6 / 3 = 2 per corner. Faces of more than
                    // three corners are refused because each face owns only three columns, and a
                    // fourth corner would land in the next face's.
                    if (!t.number(c) || c % k != 0 || c / k != 2 || k > 3)
                        return fail(where + "texture coordinates do not match its vertices.");
                    for (int j = 0; j < k; ++j)
                        if (!t.number(mTexCoords(0, 3 * f + j)) || !t.number(mTexCoords(1, 3 * f + j)))
                            return fail(where + "unreadable texture coordinate.");
                } else if (p.countType == Invalid) {
                    double dropped = 0;
                    if (!t.typed(p.valueType, dropped))
                        return fail(where + "unreadable value of \"" + p.name + "\".");
                } else {
                    // Any other list is skipped by its declared count.
                    long long c = 0;
                    if (!t.number(c) || c < 0)
                        return fail(where + "unreadable length of \"" + p.name + "\".");
                    // The declared length may be any size, but the loop stops at the first token
                    // missing from the line.
                    for (long long j = 0; j < c; ++j) {
                        double dropped = 0;
                        if (!t.typed(p.valueType, dropped))
                            return fail(where + "unreadable value of \"" + p.name + "\".");
                    }
                }
            }
            ++faces;
            if (in.eof)
                break;
        }
    }
    return complete(vertices, faces);
}

bool PlyFileReader::readBinaryBody(Source& in)
{
    const Eigen::Index v = static_cast<Eigen::Index>(mVertexCount);
    Eigen::Index vertices = 0;
    Value value;
    // What each property fills, named once rather than per vertex.
    enum class Slot { Skip, Position, Normal, TexCoord, Scalar, Colour, Id, Flags };
    struct Target {
        Slot slot;
        int row;
    };
    // One entry per property, in file order. Properties that are not stored get an entry as well,
    // so the index also fits mVertexProperties.
    std::vector<Target> targets;
    targets.reserve(mVertexProperties.size());
    for (const VertexProperty& p : mVertexProperties) {
        const std::string& n = p.name;
        if (n == "x" || n == "y" || n == "z")
            targets.push_back({Slot::Position, n[0] - 'x'});
        else if (n == "nx" || n == "ny" || n == "nz")
            targets.push_back({Slot::Normal, n[1] - 'x'});
        else if (n == "texture_u" || n == "texture_v")
            targets.push_back({mPerCornerTexCoords ? Slot::Skip : Slot::TexCoord, n == "texture_u" ? 0 : 1});
        else if (n == "scalar_Scalar_field")
            targets.push_back({Slot::Scalar, 0});
        else if (n == "red" || n == "green" || n == "blue")
            targets.push_back({Slot::Colour, n == "red" ? 0 : n == "green" ? 1 : 2});
        else if (n == "id" || n == "flags")
            targets.push_back({n == "id" ? Slot::Id : Slot::Flags, 0});
        else
            targets.push_back({Slot::Skip, 0});
    }
    const std::size_t properties = mVertexProperties.size();
    // Ids and flags are converted only by the loop further down, so a file that has either takes
    // that path for all its vertices.
    const bool plain = std::none_of(targets.begin(), targets.end(),
                                    [](const Target& t) { return t.slot == Slot::Id || t.slot == Slot::Flags; });
    if (plain) {
        // Whole runs of vertices, one property at a time, with the same
        // conversions as below.
        std::size_t stride = 0;
        std::vector<std::size_t> offsets;
        for (const VertexProperty& p : mVertexProperties) {
            // For three doubles and three uchar colours the offsets are 0, 8, 16, 24, 25 and 26,
            // and the stride is 27.
            offsets.push_back(stride);
            stride += kTypeSize[p.type];
        }
        // About 4 MB per run: a stride of 27 gives 155,344 vertices. A stride above 4 MB still
        // yields a run of one vertex.
        const std::size_t perRun = (std::size_t(4) << 20) / std::max<std::size_t>(stride, 1);
        const Eigen::Index run = static_cast<Eigen::Index>(std::max<std::size_t>(1, perRun));
        for (Eigen::Index i0 = 0; i0 < v; i0 += run) {
            const Eigen::Index count = std::min(run, v - i0);
            // Taken before the read, because a failed take uses up the source and leaves nothing
            // to measure.
            const std::uint64_t left = in.remaining();
            // Vertices without properties occupy no bytes. The empty text stands for a valid
            // block, which also keeps a zero stride out of the division below.
            const char* block = stride == 0 ? "" : in.take(static_cast<std::size_t>(count) * stride);
            if (!block) {
                // With 100 bytes left and a stride of 27, three vertices are whole, so the message
                // names the fourth of this run.
                const std::uint64_t whole = left / stride;
                return fail("Vertex " + std::to_string(i0 + static_cast<Eigen::Index>(whole)) +
                            ": the file ends inside it.");
            }
            for (std::size_t k = 0; k < properties; ++k) {
                const Target t = targets[k];
                if (t.slot == Slot::Skip)
                    continue;
                // Starts at this property in the first vertex; adding the stride then reaches the
                // same property in the next one.
                const char* p = block + offsets[k];
                const int type = mVertexProperties[k].type;
                for (Eigen::Index i = 0; i < count; ++i, p += stride) {
                    readValue(type, p, value);
                    const Eigen::Index at = i0 + i;
                    switch (t.slot) {
                    case Slot::Position: mVertices(t.row, at) = value.real; break;
                    case Slot::Normal: mNormals(t.row, at) = static_cast<float>(value.real); break;
                    case Slot::TexCoord: mTexCoords(t.row, at) = static_cast<float>(value.real); break;
                    case Slot::Scalar: mScalarField(at) = static_cast<float>(value.real); break;
                    case Slot::Colour: mColors(t.row, at) = toByte(value); break;
                    default: break;
                    }
                }
            }
        }
        vertices = v;
    }
    // Starts at the end when the runs above have read everything, so each vertex is decoded by one
    // path only.
    for (Eigen::Index i = plain ? v : 0; i < v; ++i) {
        for (std::size_t k = 0; k < properties; ++k) {
            const VertexProperty& p = mVertexProperties[k];
            // Skipped properties are read here too, which moves the source on to the next value.
            if (!in.value(p.type, value))
                return fail("Vertex " + std::to_string(i) + ": the file ends inside it.");
            const Target t = targets[k];
            switch (t.slot) {
            case Slot::Position:
                mVertices(t.row, i) = value.real;
                break;
            case Slot::Normal:
                mNormals(t.row, i) = static_cast<float>(value.real);
                break;
            case Slot::TexCoord:
                mTexCoords(t.row, i) = static_cast<float>(value.real);
                break;
            case Slot::Scalar:
                mScalarField(i) = static_cast<float>(value.real);
                break;
            case Slot::Colour:
                mColors(t.row, i) = toByte(value);
                break;
            case Slot::Id:
            case Slot::Flags: {
                std::int32_t x = 0;
                if (!toInt32(value, x))
                    return fail("Vertex " + std::to_string(i) + ": \"" + p.name + "\" out of range.");
                (t.slot == Slot::Id ? mIds : mFlags)(0, i) = x;
                break;
            }
            case Slot::Skip:
                break;
            }
        }
        ++vertices;
        if (in.eof)
            break;
    }
    std::int32_t faces = 0;
    if (!in.eof) {
        for (std::int32_t f = 0; f < mFaceCount; ++f) {
            // Counts corners as in the text reader: only an index list that comes earlier in the
            // property order lets texture coordinates be stored.
            int k = 0;
            const std::string where = "Face " + std::to_string(f) + ": ";
            for (const FaceProperty& p : mFaceProperties) {
                if (p.countType == Invalid) {
                    if (!in.value(p.valueType, value))
                        return fail(where + "the file ends inside it.");
                    // Single values on a face are not kept; reading them moves the source on by
                    // their width.
                    continue;
                }
                std::int32_t count = 0;
                // The length may be declared with any type. A real one is truncated, and an
                // unsigned one above 2147483647 arrives negative and is refused.
                if (!in.value(p.countType, value) || !toInt32(value, count) || count < 0)
                    return fail(where + "unreadable length of \"" + p.name + "\".");
                // Compares the whole list with the bytes left before any memory is grown or loop
                // started. The product is 64 bits wide, so a large count cannot wrap around.
                if (static_cast<std::uint64_t>(count) * kTypeSize[p.valueType] > in.remaining())
                    return fail(where + "the file ends inside it.");
                if (p.name == "vertex_indices") {
                    k = count;
                    // The same limit as in the text reader, applied even when the length is
                    // declared with a wider type.
                    if (k > 255)
                        return fail(where + "more than 255 vertices.");
                    if (!holdFace(f, k, in))
                        return fail(where + "more vertices than the file can hold.");
                    for (int j = 0; j < k; ++j) {
                        std::int32_t index = 0;
                        // Index values may have any declared type as well and are brought to 32
                        // bits before the range test.
                        if (!in.value(p.valueType, value) || !toInt32(value, index) || index < 0 ||
                            static_cast<std::uint32_t>(index) >= mVertexCount)
                            return fail(where + "vertex index missing or out of range.");
                        mFaces(j, f) = index;
                    }
                } else if (p.name == "texcoord" && k > 0) {
                    if (count % k != 0 || count / k != 2 || k > 3)
                        return fail(where + "texture coordinates do not match its vertices.");
                    for (int j = 0; j < 2 * k; ++j) {
                        if (!in.value(p.valueType, value))
                            return fail(where + "the file ends inside it.");
                        // Values alternate u and v: for j = 5 the row is 1 and the corner is 2, so
                        // the value is the v of the third corner.
                        mTexCoords(j % 2, 3 * f + j / 2) = static_cast<float>(value.real);
                    }
                } else {
                    // Lists the reader does not use are skipped by their
                    // declared types.
                    for (std::int32_t j = 0; j < count; ++j)
                        if (!in.value(p.valueType, value))
                            return fail(where + "the file ends inside it.");
                }
            }
            ++faces;
            if (in.eof)
                break;
        }
    }
    // Bytes after the last declared face are not examined; only the counts decide.
    return complete(vertices, faces);
}
