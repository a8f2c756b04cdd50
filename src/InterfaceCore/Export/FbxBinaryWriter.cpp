/*
 * Builds a binary FBX file in memory from a tree of records and writes it in one go. Callers add
 * root records, then chain values and children onto the returned nodes; each value is encoded at
 * once into its node's byte buffer, while record lengths are settled only in bytes(). There
 * serialise walks the tree depth first and patches each record's end offset once its content is
 * known. Length errors are thrown as exceptions, which write() turns into an error text.
 */
#include "InterfaceCore/Export/FbxBinaryWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "VeskCore/InputOutput/AtomicOutputFile.h"

namespace {

constexpr std::uint32_t kVersion = 7400;
constexpr std::size_t kNullRecord = 13; // three 32-bit words and a name length

template <class T>
void put(std::vector<unsigned char>& out, T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T)); // little-endian hosts only (x86-64, arm64)
    out.insert(out.end(), b, b + sizeof(T));
}

// Overwrites four bytes in place; they must have been appended before.
void putAt(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

// The record header has 32-bit fields, so a larger size is refused instead of being cut off
// silently.
std::uint32_t narrow(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("FBX 7.4 file larger than 4 GiB");
    return std::uint32_t(n);
}

// End offsets count from the start of the file, so out must already hold everything before this
// record. A record named "P" without values or children takes 14 bytes: three words, the name
// length and the name. Starting at offset 27, it stores 41.
void serialise(const FbxBinaryWriter::Node& node, std::vector<unsigned char>& out)
{
    const std::size_t start = out.size();
    put<std::uint32_t>(out, 0); // end offset, patched below
    put<std::uint32_t>(out, node.valueCount());
    put<std::uint32_t>(out, narrow(node.encodedValues().size()));
    if (node.name().size() > 255)
        throw std::length_error("FBX record name longer than 255 bytes");
    put<std::uint8_t>(out, std::uint8_t(node.name().size()));
    out.insert(out.end(), node.name().begin(), node.name().end());
    const auto& values = node.encodedValues();
    out.insert(out.end(), values.begin(), values.end());
    // A zero record closes the list of children. isScope() forces it for a node without children,
    // so a reader still sees an empty list.
    if (!node.children().empty() || node.isScope()) {
        for (const auto& child : node.children())
            serialise(*child, out);
        out.insert(out.end(), kNullRecord, 0);
    }
    putAt(out, start, narrow(out.size()));
}

} // namespace

// Returns the child, whereas value() and array() return the node itself. Children are held by
// pointer, so references handed out earlier stay valid when the vector grows.
FbxBinaryWriter::Node& FbxBinaryWriter::Node::add(const std::string& name)
{
    mChildren.push_back(std::make_unique<Node>(name));
    return *mChildren.back();
}

// The argument's type picks the overload and with it the type letter in the file, so a caller
// needing a certain width must pass exactly that type. An int32 of 1 becomes 'I' and four bytes,
// 01 00 00 00.
FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(std::int16_t v)
{
    mValues.push_back('Y');
    put(mValues, v);
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(bool v)
{
    mValues.push_back('C');
    mValues.push_back(v ? 1 : 0);
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(std::int32_t v)
{
    mValues.push_back('I');
    put(mValues, v);
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(double v)
{
    mValues.push_back('D');
    put(mValues, v);
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(std::int64_t v)
{
    mValues.push_back('L');
    put(mValues, v);
    ++mValueCount;
    return *this;
}

// The length goes before the characters and no terminator follows, so embedded zeros survive.
FbxBinaryWriter::Node& FbxBinaryWriter::Node::value(const std::string& v)
{
    mValues.push_back('S');
    put(mValues, narrow(v.size()));
    mValues.insert(mValues.end(), v.begin(), v.end());
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::raw(const std::vector<unsigned char>& bytes)
{
    mValues.push_back('R');
    put(mValues, narrow(bytes.size()));
    mValues.insert(mValues.end(), bytes.begin(), bytes.end());
    ++mValueCount;
    return *this;
}

// The whole array counts as one value. Three doubles write 'd', the count 3, the encoding 0, the
// byte length 24 and then 24 bytes of data.
FbxBinaryWriter::Node& FbxBinaryWriter::Node::array(const std::vector<double>& values)
{
    mValues.push_back('d');
    put(mValues, narrow(values.size()));
    put<std::uint32_t>(mValues, 0); // not compressed
    put(mValues, narrow(values.size() * sizeof(double)));
    for (double v : values)
        put(mValues, v);
    ++mValueCount;
    return *this;
}

FbxBinaryWriter::Node& FbxBinaryWriter::Node::array(const std::vector<std::int32_t>& values)
{
    mValues.push_back('i');
    put(mValues, narrow(values.size()));
    put<std::uint32_t>(mValues, 0);
    put(mValues, narrow(values.size() * sizeof(std::int32_t)));
    for (std::int32_t v : values)
        put(mValues, v);
    ++mValueCount;
    return *this;
}

// Returns the new "P" record, not this node, so the caller chains the property's actual values
// after the four strings.
FbxBinaryWriter::Node& FbxBinaryWriter::Node::property(const std::string& name, const std::string& type,
                                                       const std::string& label, const std::string& flags)
{
    return add("P").value(name).value(type).value(label).value(flags);
}

FbxBinaryWriter::Node& FbxBinaryWriter::add(const std::string& name)
{
    mRoots.push_back(std::make_unique<Node>(name));
    return *mRoots.back();
}

std::vector<unsigned char> FbxBinaryWriter::bytes() const
{
    static const char kMagic[] = "Kaydara FBX Binary  ";
    // The header takes 27 bytes: 21 of text with its zero, two single bytes and the version. The
    // first record starts there.
    std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic); // with its terminating zero
    out.push_back(0x1a);
    out.push_back(0x00);
    put(out, kVersion);
    for (const auto& root : mRoots)
        serialise(*root, out);
    out.insert(out.end(), kNullRecord, 0);
    // The footer: a fixed block, padding to 16 bytes, the version, zeros
    // and the closing magic.
    static const unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                                0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
    static const unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                   0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    out.insert(out.end(), kFooterId, kFooterId + 16);
    out.insert(out.end(), 4, 0);
    // An already aligned size gets a full 16 bytes instead of none; a remainder of 5 gets 11.
    const std::size_t pad = (16 - out.size() % 16) % 16;
    out.insert(out.end(), pad == 0 ? 16 : pad, 0);
    put(out, kVersion);
    out.insert(out.end(), 120, 0);
    out.insert(out.end(), kFooterMagic, kFooterMagic + 16);
    return out;
}

bool FbxBinaryWriter::write(const std::string& path, std::string& error) const
{
    std::vector<unsigned char> data;
    try {
        // Everything is encoded before the output file object exists, so a size error leaves the
        // target path untouched.
        data = bytes();
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    VeskCore::AtomicOutputFile file(path);
    // Both steps must succeed: the written bytes count only after commit(). error is set only on
    // failure.
    if (file.write(data.data(), data.size()) && file.commit())
        return true;
    error = file.reason();
    return false;
}
