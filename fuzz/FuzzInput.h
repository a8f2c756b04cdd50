#pragma once
// Helpers of the entry points: the bytes as a file or as text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace VeskFuzz {

// The folder of this process's files ("$TMPDIR/vesk-fuzz-<pid>"), made on
// first use and removed when the process exits.
const std::filesystem::path& processFolder();
// Writes the bytes to one file per process and returns its path.
std::string inputFile(const std::uint8_t* data, std::size_t size, const char* extension);
std::string text(const std::uint8_t* data, std::size_t size);
// A folder of this process for one entry (NAME/ in the process folder),
// emptied first when empty is set.
std::string scratchFolder(const char* name, bool empty = true);
// Writes the bytes to the path; false when that failed.
bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// The first byte chooses one of count readers; the rest is the file.
struct Choice {
    unsigned reader;
    const std::uint8_t* data;
    std::size_t size;
};
Choice choose(const std::uint8_t* data, std::size_t size, unsigned count);

} // namespace VeskFuzz
