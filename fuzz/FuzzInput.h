#pragma once
// Helpers of the entry points: the bytes as a file or as text.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VeskFuzz {

// Writes the bytes to one file per process and returns its path.
std::string inputFile(const std::uint8_t* data, std::size_t size, const char* extension);
std::string text(const std::uint8_t* data, std::size_t size);

} // namespace VeskFuzz
