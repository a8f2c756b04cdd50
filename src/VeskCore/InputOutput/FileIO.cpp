/*
 * Moves items or whole files through C stdio and reports a transfer as successful only when every
 * byte went through. An open FileIO owns its stream, and the mode given to open decides whether
 * readN and writeN swap bytes. The static whole-file calls open and close a stream of their own
 * and share only the chunked loops with the item calls.
 */
#include "VeskCore/InputOutput/FileIO.h"

#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/Endian.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace VeskCore {

namespace {
constexpr std::uint64_t kMaxChunk = 2147483648ull; // 2 GiB per library call

// Returns the bytes actually written and stops at the first short call, so the caller detects
// failure by comparing with size. A 5 GiB block goes out as 2, 2 and 1 GiB.
std::uint64_t writeChunked(std::FILE* f, const unsigned char* data, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint64_t n = std::min(kMaxChunk, size - done);
        const std::size_t w = std::fwrite(data + done, 1, static_cast<std::size_t>(n), f);
        done += w;
        if (w != n)
            break;
    }
    return done;
}

std::uint64_t readChunked(std::FILE* f, unsigned char* data, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint64_t n = std::min(kMaxChunk, size - done);
        const std::size_t r = std::fread(data + done, 1, static_cast<std::size_t>(n), f);
        done += r;
        if (r != n)
            break;
    }
    return done;
}

bool writeFile(const std::string& fileName, const char* mode, std::uint64_t size, const void* block)
{
    // Checked before fopen, since opening with "w" would already have emptied an existing file.
    VESK_CHECK(block && size != 0, false, "Invalid inputs, file %s.\n", fileName.c_str());
    std::FILE* f = std::fopen(fileName.c_str(), mode);
    VESK_CHECK(f, false, "Failed to open file %s.\n", fileName.c_str());
    const std::uint64_t written = writeChunked(f, static_cast<const unsigned char*>(block), size);
    // Flush and close both run before any result is tested, so the stream is closed on failure
    // too, and an error that shows up only when buffered data is written out still counts.
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    VESK_CHECK(closed && flushed && written == size, false, "Failed to write or close file %s.\n", fileName.c_str());
    return true;
}
} // namespace

// The result of open is dropped here; isOpen tells whether it worked.
FileIO::FileIO(const std::string& fileName, std::int32_t mode) { open(fileName, mode); }

FileIO::~FileIO()
{
    if (mFile) {
        mMode = 0;
        if (std::fclose(mFile) != 0)
            VESK_ASSERT(false, "Failed to close file.\n");
        mFile = nullptr;
    }
}

bool FileIO::open(const std::string& fileName, std::int32_t mode)
{
    VESK_CHECK(!mFile, false, "File %s is already open.\n", fileName.c_str());
    const char* how = nullptr;
    if (mode == 1 || mode == 3)
        how = "rb";
    else if (mode == 2 || mode == 4)
        how = "wb";
    // An unknown mode leaves how null, which skips fopen and ends in the same failure. mMode is
    // set only after success, so it stays 0 while no file is open.
    VESK_CHECK(how && (mFile = std::fopen(fileName.c_str(), how)), false, "Failed to open file %s.\n",
               fileName.c_str());
    mMode = mode;
    return true;
}

bool FileIO::close()
{
    if (!mFile)
        return true;
    mMode = 0;
    const bool ok = std::fclose(mFile) == 0;
    // Cleared even when fclose fails, because the stream may not be used again after that call.
    mFile = nullptr;
    VESK_CHECK(ok, false, "Failed to close file.\n");
    return true;
}

bool FileIO::read(std::size_t itemSize, void* destination) { return readN(itemSize, 1, destination); }

bool FileIO::readN(std::size_t itemSize, std::int32_t count, void* destination)
{
    if (!mFile)
        return false;
    if (count <= 0 || itemSize == 0)
        return true;
    // Widened before multiplying: 2147483647 items of 8 bytes make 17179869176 bytes, beyond 32
    // bits.
    const std::uint64_t n = static_cast<std::uint64_t>(itemSize) * static_cast<std::uint64_t>(count);
    // A short read returns before the swap, so the destination may then hold part of the data in
    // file order.
    if (readChunked(mFile, static_cast<unsigned char*>(destination), n) != n)
        return false;
    if (mMode == 3 && itemSize > 1)
        Endian::swap(itemSize, count, destination);
    return true;
}

bool FileIO::write(std::size_t itemSize, const void* source) { return writeN(itemSize, 1, source); }

bool FileIO::writeN(std::size_t itemSize, std::int32_t count, const void* source)
{
    if (!mFile)
        return false;
    if (count <= 0 || itemSize == 0)
        return true;
    const std::uint64_t n = static_cast<std::uint64_t>(itemSize) * static_cast<std::uint64_t>(count);
    const unsigned char* data = static_cast<const unsigned char*>(source);
    // The source is const, so swapping is done on a copy, which costs n extra bytes of memory for
    // the call.
    std::vector<unsigned char> swapped;
    if (mMode == 4 && itemSize > 1) {
        swapped.assign(data, data + n);
        Endian::swap(itemSize, count, swapped.data());
        data = swapped.data();
    }
    return writeChunked(mFile, data, n) == n;
}

bool FileIO::readWholeFile(const std::string& fileName, bool binary, std::uint64_t& size, char*& block)
{
    // Set first, so that the caller sees size 0 and a null block after any failure.
    size = 0;
    block = nullptr;
    struct stat st;
    // On POSIX systems fopen can open a directory for reading, so directories are refused here.
    VESK_CHECK(::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode), false, "Failed to open file %s.\n",
               fileName.c_str());
    std::FILE* f = std::fopen(fileName.c_str(), binary ? "rb" : "r");
    VESK_CHECK(f, false, "Failed to open file %s.\n", fileName.c_str());
    bool ok = true;
    bool reported = false;
    std::uint64_t length = 0;
    std::uint64_t got = 0;
    char* data = nullptr;
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) != 0 || (end = std::ftell(f)) < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        ok = false;
    } else {
        length = static_cast<std::uint64_t>(end);
        // An empty file still gets one byte, so success yields a non-null block with size 0.
        data = new (std::nothrow) char[length > 0 ? length : 1];
        if (!data) {
            VESK_ASSERT(false, "Failed read file %sto .\n", fileName.c_str());
            ok = false;
            reported = true;
        } else {
            got = readChunked(f, reinterpret_cast<unsigned char*>(data), length);
        }
    }
    const bool closed = std::fclose(f) == 0;
    // A file that became shorter after it was measured fails here through got != length. The
    // reported flag prevents a second message after a failed allocation.
    if (!reported && (!ok || !closed || got != length)) {
        VESK_ASSERT(false, "Failed to read or close file %s.\n", fileName.c_str());
        ok = false;
    }
    if (!ok) {
        delete[] data;
        return false;
    }
    size = length;
    block = data;
    return true;
}

bool FileIO::writeWholeFile(const std::string& fileName, bool binary, std::uint64_t size, const void* block)
{
    return writeFile(fileName, binary ? "wb" : "w", size, block);
}

bool FileIO::appendWholeFile(const std::string& fileName, bool binary, std::uint64_t size, const void* block)
{
    return writeFile(fileName, binary ? "ab" : "a", size, block);
}

} // namespace VeskCore
