#pragma once
// Fixed-size items read and written on a buffered file, with the mode codes
// of BufferIO, and whole-file read, write and append.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace VeskCore {

class FileIO {
public:
    FileIO() = default;
    FileIO(const std::string& fileName, std::int32_t mode);
    ~FileIO();
    FileIO(const FileIO&) = delete;
    FileIO& operator=(const FileIO&) = delete;

    bool open(const std::string& fileName, std::int32_t mode);
    bool close();
    bool isOpen() const { return mMode != 0; }

    // False when fewer bytes than asked for were transferred.
    bool read(std::size_t itemSize, void* destination);
    bool readN(std::size_t itemSize, std::int32_t count, void* destination);
    bool write(std::size_t itemSize, const void* source);
    bool writeN(std::size_t itemSize, std::int32_t count, const void* source);

    // The block is allocated with new[]; the caller releases it with delete[].
    static bool readWholeFile(const std::string& fileName, bool binary, std::uint64_t& size, char*& block);
    static bool writeWholeFile(const std::string& fileName, bool binary, std::uint64_t size, const void* block);
    static bool appendWholeFile(const std::string& fileName, bool binary, std::uint64_t size, const void* block);

private:
    std::FILE* mFile = nullptr;
    std::int32_t mMode = 0;
};

} // namespace VeskCore
