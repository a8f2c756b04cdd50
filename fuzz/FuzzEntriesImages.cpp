// Readers of the image files of photoconsistency.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/PhotometricPly.h"
#include <exception>
#include <sstream>

namespace VeskFuzz {

bool mib(const std::uint8_t* data, std::size_t size)
{
    const std::string path = inputFile(data, size, ".mib");
    MobImage<unsigned char> bytes;
    MobImage<float> floats;
    MobImage<int> ints;
    const bool a = readMobImageBinary(path, bytes);
    const bool b = readMobImageBinary(path, floats);
    const bool c = readMobImageBinary(path, ints);
    return a || b || c;
}

bool photometricPly(const std::uint8_t* data, std::size_t size)
{
    PhotometricPly model(inputFile(data, size, ".ply"));
    return model.vertexCount() > 0;
}

} // namespace VeskFuzz
