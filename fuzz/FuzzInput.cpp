#include "FuzzInput.h"

#include <cstdio>

#include <unistd.h>

namespace VeskFuzz {

// Readers that take a path read the bytes from one file per process.
std::string inputFile(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string path = "/tmp/vesk-fuzz-" + std::to_string(::getpid()) + extension;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

std::string text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace VeskFuzz
