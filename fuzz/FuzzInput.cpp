/*
 * Puts the bytes of an entry on disk, or turns them into text, for readers that take a path or a
 * string. All files lie under one folder named after the process id, which keeps parallel
 * processes apart. An exit handler removes it.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace VeskFuzz {

namespace {

// Uses the error_code form because an exception leaving an exit handler would end the process
// through std::terminate.
void removeProcessFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(processFolder(), ec);
}

} // namespace

const std::filesystem::path& processFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("vesk-fuzz-" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(made, ec);
        return made;
    }();
    // Registered after the path, so that it runs before the path goes.
    static const int removal = std::atexit(removeProcessFolder);
    (void)removal;
    return folder;
}

// Readers that take a path read the bytes from one file per process.
std::string inputFile(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string path = (processFolder() / (std::string("input") + extension)).string();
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

std::string scratchFolder(const char* name, bool empty)
{
    const std::filesystem::path folder = processFolder() / name;
    std::error_code ec;
    if (empty)
        std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    return folder.string() + "/";
}

bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A zero size succeeds without touching data, which may then be null. The file is closed even
    // after a short write, and a failing close also counts, since buffered bytes may only be
    // written there.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// With count 3, a first byte of 7 gives reader 1 and the data from the second byte on.
Choice choose(const std::uint8_t* data, std::size_t size, unsigned count)
{
    if (size == 0 || count == 0)
        return {0, data, 0};
    return {static_cast<unsigned>(data[0] % count), data + 1, size - 1};
}

} // namespace VeskFuzz
