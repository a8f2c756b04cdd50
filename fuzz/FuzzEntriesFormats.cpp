// Readers of model and point-cloud files (src/VeskIO): text clouds, LAS,
// PTX, E57 (every scan) and COLLADA.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "VeskIO/MeshReader.h"
#include "VeskIO/MpoFile.h"

namespace VeskFuzz {

namespace {

bool readModel(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string path = inputFile(data, size, extension);
    VeskIO::MeshReader reader(path + "-", nullptr);
    const int scans = reader.scanCount(path);
    bool all = scans >= 1;
    for (int i = 0; i < scans && i < 4; ++i)
        all = reader.read(path, i) && reader.getVertices().cols() > 0 && all;
    return all;
}

} // namespace

bool textCloud(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".xyz"); }
bool las(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".las"); }
bool ptx(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".ptx"); }
bool e57(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".e57"); }
bool collada(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".dae"); }

bool mpo(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<VeskIO::MpoFile::Range> ranges = VeskIO::MpoFile::imageRanges(bytes);
    for (const VeskIO::MpoFile::Range& range : ranges)
        if (range.offset > size || range.size > size - range.offset)
            __builtin_trap(); // a range the check let through
    return !ranges.empty();
}

} // namespace VeskFuzz
