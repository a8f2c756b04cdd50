// Readers of model and point-cloud files (src/VeskIO): text clouds, LAS,
// PTX, E57 (every scan); COLLADA (as ".dae" and as ".xml"), FBX and STL
// through the model reader's process, as the program reads them; and the
// model reader's reply as the program decodes it.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "VeskIO/MeshReader.h"
#include "VeskIO/MpoFile.h"
#include "VeskIO/ModelReply.h"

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
bool colladaXml(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".xml"); }
bool fbx(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".fbx"); }
bool stl(const std::uint8_t* data, std::size_t size) { return readModel(data, size, ".stl"); }

bool modelReply(const std::uint8_t* data, std::size_t size)
{
    VeskIO::MeshReader reader;
    std::string reason, malformed;
    const bool read = VeskIO::ModelReply::read(std::string(reinterpret_cast<const char*>(data), size),
                                                         reader, reason, malformed);
    // A refusal or a malformed reply says why; an accepted mesh's faces
    // name its vertices.
    if (!read && reason.empty() == malformed.empty())
        __builtin_trap();
    const auto& faces = reader.getFaces();
    for (Eigen::Index i = 0; read && i < faces.size(); ++i)
        if (faces(i) >= reader.getVertices().cols())
            __builtin_trap();
    return read;
}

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
