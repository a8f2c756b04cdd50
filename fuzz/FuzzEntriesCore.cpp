// Readers of the core library.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "VeskCore/BitArray2d.h"
#include "VeskCore/DataTypes/BitArray3d.h"
#include "VeskCore/ExifReader.h"
#include "VeskCore/InputOutput/FloatMatrixStream.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskCore/ZipArchive.h"

#include <exception>
#include <sstream>

namespace VeskFuzz {

// A load that throws counts as a refusal, and so does one that succeeds but leaves a mask with a
// streaming size of 0.
bool bim(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(text(data, size));
    VeskCore::BitArray2d mask;
    try {
        mask.load(in);
    } catch (const std::exception&) {
        return false;
    }
    return mask.getStreamingSize() > 0;
}

bool ply(const std::uint8_t* data, std::size_t size)
{
    PlyFileReader reader;
    try {
        return reader.read(inputFile(data, size, ".ply"));
    } catch (const std::exception&) {
        return false;
    }
}

bool settingsXml(const std::uint8_t* data, std::size_t size)
{
    VeskCore::SettingsXml settings;
    return settings.load(inputFile(data, size, ".xml"));
}

// Accepted only if there is at least one member and each one tried extracts and has a name that
// gives a path under "/out".
bool zip(const std::uint8_t* data, std::size_t size)
{
    VeskCore::ZipArchive archive(data, size);
    bool all = archive.getNumFiles() > 0;
    // At most 16 members are extracted, which bounds the work for an archive that lists many: of
    // 20 members, 0 to 15 are tried and the last four do not affect the result. A failed member
    // does not end the loop.
    for (int i = 0; i < archive.getNumFiles() && i < 16; ++i) {
        std::string name;
        std::size_t length = 0;
        unsigned char* bytes = archive.extractFile(i, name, length);
        // The null test comes before the path test, so the name is looked at only when the member
        // was extracted.
        all = all && bytes && !VeskCore::ZipArchive::safeMemberPath("/out", name).empty();
        // The extracted buffer belongs to the caller; delete[] on null does nothing.
        delete[] bytes;
    }
    return all;
}

bool exif(const std::uint8_t* data, std::size_t size)
{
    VeskCore::ExifReader reader;
    if (!reader.open(inputFile(data, size, ".jpg")))
        return false;
    bool any = false;
    // The value is fetched before any is consulted, so every tag present is read even after one
    // has given a value.
    for (unsigned short tag : {0x010F, 0x0110, 0x0112, 0x829A, 0x920A, 0xA002, 0xA003, 0xA405})
        if (reader.hasTag(tag))
            any = !reader.getTagValue(tag).empty() || any;
    // The thumbnail is fetched only to exercise that path; its outcome leaves the result alone.
    const unsigned char* thumbnail = nullptr;
    unsigned int length = 0;
    (void)reader.getThumbnail(thumbnail, length);
    return any;
}

bool bitArray3d(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(text(data, size));
    VeskCore::BitArray3d grid;
    if (!grid.read(in))
        return false;
    // The whole stream form, and nothing after it.
    if (in.peek() != std::char_traits<char>::eof())
        return false;
    (void)grid.getStreamingSize();
    return true;
}

bool floatMatrix(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(text(data, size));
    Eigen::MatrixXf matrix;
    if (!VeskCore::readFloatMatrix(in, matrix))
        return false;
    // Bytes left after the matrix make it a refusal, even though the matrix itself was read.
    return in.peek() == std::char_traits<char>::eof();
}

} // namespace VeskFuzz
