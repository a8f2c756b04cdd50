// Readers of the image files of photoconsistency.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricMesh.h"
#include "photoconsistency/PhotometricPly.h"
#include <exception>
#include <sstream>

namespace VeskFuzz {

// The same file goes through the reader once per pixel type, and one success is enough.
bool mib(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".mib");
    MobImage<unsigned char> bytes;
    MobImage<float> floats;
    MobImage<int> ints;
    // Separate variables make all three reads run; calls joined directly by || would stop at the
    // first success.
    const bool a = readMobImageBinary(path, bytes);
    const bool b = readMobImageBinary(path, floats);
    const bool c = readMobImageBinary(path, ints);
    return a || b || c;
}

bool photometricPly(const std::uint8_t* data, std::size_t size)
{
    PhotometricPly model(inputFile(data, size, ".ply"));
    // The constructor returns no status, so a positive vertex count is the sign of a successful
    // read.
    return model.vertexCount() > 0;
}

bool mesh(const std::uint8_t* data, std::size_t size)
{
    static const char* const extensions[] = {".ply", ".off", ".obj"};
    // A first byte of 4 gives 4 % 3 = 1, so the rest is read as ".off".
    const Choice c = choose(data, size, 3);
    const std::string path = inputFile(c.data, c.size, extensions[c.reader]);
    PhotometricMesh model;
    if (!model.loadMesh(path))
        return false;
    // The loaded mesh reads back into matrices.
    const Eigen::MatrixXf vertices = VeskCore::meshVertices(model);
    const VeskCore::Mesh::IndexMatrix triangles = VeskCore::meshTriangles(model);
    // Walks every corner index, not every triangle; with 8 vertices an index of 8 already traps.
    for (Eigen::Index i = 0; i < triangles.size(); ++i)
        if (triangles(i) >= static_cast<std::uint32_t>(vertices.cols()))
            __builtin_trap();
    return vertices.cols() > 0;
}

} // namespace VeskFuzz
