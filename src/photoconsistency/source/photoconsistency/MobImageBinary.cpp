/*
 * Stores images as a fixed header followed by the raw pixels, and reads them back only if the
 * header fits both the requested element type and the file size. The public overloads pass to one
 * write and one read template, which must agree on the header offsets. On top of these, a face map
 * can be turned into colours and a camera's depth and face maps written as diagnostic files.
 */
#include "photoconsistency/MobImageBinary.h"

#include "VeskCore/Random.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

const char kMagic[6] = {'M', 'I', 'B', '0', '2', '1'};

// Left undefined for other element types, so write or read with one of those does not compile. The
// values are stored in files: changing one makes existing files unreadable.
template <class T>
struct TypeCode;
template <>
struct TypeCode<unsigned char> {
    static const unsigned char value = 0;
};
template <>
struct TypeCode<float> {
    static const unsigned char value = 2;
};
template <>
struct TypeCode<int> {
    static const unsigned char value = 3;
};

// Lowest byte first, whatever the machine's own order: 258 is stored as 2, 1, 0, 0.
void putU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t getU32(const unsigned char* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 128 or more would not
    // fit when shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

template <class T>
bool write(const MobImage<T>& image, const std::string& path)
{
    // These checks precede fopen, so a refused image does not truncate an existing file. An image
    // of zero bytes passes and is stored as a header alone.
    const std::uint64_t bytes = image.elementCount() * sizeof(T);
    // The length field has 32 bits: larger images cannot be stored.
    if (bytes > std::numeric_limits<std::uint32_t>::max() || (bytes && !image.mData))
        return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    unsigned char header[63 + 4] = {0};
    std::memcpy(header, kMagic, 6);
    header[6] = TypeCode<T>::value;
    putU32(header + 7, image.mWidth);
    putU32(header + 11, image.mHeight);
    putU32(header + 15, image.mDepth);
    putU32(header + 19, image.mChannels);
    std::memcpy(header + 23, &image.mUndefinedValue, sizeof(T)); // little-endian machine
    putU32(header + 23 + sizeof(T), static_cast<std::uint32_t>(bytes));
    // 6 magic bytes, 1 type byte, 16 for the sizes, the undefined value, 4 for the length and 32
    // reserved make 59 + sizeof(T): 63 for float and int, 60 for unsigned char. The reserved bytes
    // stay zero from the initializer.
    const std::size_t headerSize = 59 + sizeof(T);
    bool ok = std::fwrite(header, 1, headerSize, f) == headerSize;
    if (ok && bytes)
        ok = std::fwrite(image.mData, 1, static_cast<std::size_t>(bytes), f) == bytes;
    // The calls stand left of && so that they run even after a failed write: buffered data may
    // fail only here, and the file must be closed either way.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

template <class T>
bool read(const std::string& path, MobImage<T>& out)
{
    // Cleared first, so every failure below leaves an empty image; the overload that returns an
    // image depends on this.
    out = MobImage<T>();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Closes the file on each return below.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};
    if (std::fseek(f, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0)
        return false;
    const std::uint64_t size = static_cast<std::uint64_t>(end);
    const std::size_t headerSize = 59 + sizeof(T);
    // Just large enough for a four-byte element type; a wider one needs a larger buffer.
    unsigned char header[63] = {0};
    if (size < 6 || std::fread(header, 1, 6, f) != 6 || std::memcmp(header, kMagic, 6) != 0)
        return false;
    if (size < headerSize || std::fread(header + 6, 1, headerSize - 6, f) != headerSize - 6)
        return false;
    // float and int have headers of equal size, so only this code tells them apart.
    if (header[6] != TypeCode<T>::value)
        return false;
    const std::uint32_t w = getU32(header + 7), h = getU32(header + 11), d = getU32(header + 15),
                        c = getU32(header + 19);
    T undefined;
    std::memcpy(&undefined, header + 23, sizeof(T));
    const std::uint64_t length = getU32(header + 23 + sizeof(T));
    const std::uint64_t elements = MobImage<T>::elementCount(w, h, d, c);
    // Dividing first keeps the product from wrapping, and size is already known to be at least
    // headerSize, so the subtraction cannot wrap either. A 4 x 3 x 1 x 2 float image needs a
    // length of 96 and a file of at least 159 bytes; extra bytes at the end are accepted.
    if (elements > std::numeric_limits<std::uint64_t>::max() / sizeof(T) || elements * sizeof(T) != length ||
        size - headerSize < length)
        return false;
    MobImage<T> image(w, h, d, c, undefined);
    if (length && std::fread(image.mData, 1, static_cast<std::size_t>(length), f) != length)
        return false;
    out = image;
    return true;
}

} // namespace

bool writeMobImageBinary(const MobImage<unsigned char>& image, const std::string& path) { return write(image, path); }
bool writeMobImageBinary(const MobImage<float>& image, const std::string& path) { return write(image, path); }
bool writeMobImageBinary(const MobImage<int>& image, const std::string& path) { return write(image, path); }

// Drops the result of read, so a stored empty image and an unreadable file look alike; the bool
// overloads tell them apart.
MobImage<unsigned char> readMobImageBinary(const std::string& path)
{
    MobImage<unsigned char> image;
    read(path, image);
    return image;
}

bool readMobImageBinary(const std::string& path, MobImage<unsigned char>& image) { return read(path, image); }
bool readMobImageBinary(const std::string& path, MobImage<float>& image) { return read(path, image); }
bool readMobImageBinary(const std::string& path, MobImage<int>& image) { return read(path, image); }

MobImage<int> faceMapColourRendering(const MobImage<int>& faceMap)
{
    MobImage<int> out(faceMap.mWidth, faceMap.mHeight, 1, 3, -1);
    for (unsigned int y = 0; y < faceMap.mHeight; ++y)
        for (unsigned int x = 0; x < faceMap.mWidth; ++x) {
            const int f = faceMap.mData[faceMap.index(x, y, 0, 0)];
            // The three channels are written through one pointer, which needs them to lie next to
            // each other in memory.
            int* p = out.mData + out.index(x, y, 0, 0);
            if (f == faceMap.mUndefinedValue) {
                p[0] = p[1] = p[2] = -1;
                continue;
            }
            // Seeding with the face index gives a face the same colour at every pixel and in every
            // map. A draw of 437 becomes (37 + 50) * 256 = 22272; no channel exceeds 249 * 256 =
            // 63744.
            VeskCore::Random sequence(static_cast<std::uint32_t>(f));
            for (int k = 0; k < 3; ++k)
                p[k] = (sequence.next() % 200 + 50) * 256;
        }
    return out;
}

// folder is put before the name as it stands, so it must end with a separator. A map of another
// shape or without data is skipped and does not count as a failure.
bool writeCameraDiagnostics(const std::string& folder, const std::string& key, const MobImage<float>& depthMap,
                            const MobImage<int>& faceMap)
{
    if (folder.empty())
        return true;
    bool ok = true;
    // The write comes before && ok, so a failed depth map does not keep the face map from being
    // written.
    if (depthMap.mChannels == 1 && depthMap.mData)
        ok = writeMobImageBinary(depthMap, folder + "depth_map_" + key + ".mib") && ok;
    if (faceMap.mDepth == 1 && faceMap.mChannels == 1 && faceMap.mData)
        ok = writeMobImageBinary(faceMapColourRendering(faceMap), folder + "face_map_" + key + ".mib") && ok;
    return ok;
}
