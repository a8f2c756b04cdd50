#pragma once
// Fixed-size items read and written at a moving position in a memory block
// the buffer does not own. Modes: 0 closed, 1 read, 2 write, 3 read with
// byte swapping, 4 write with byte swapping.
#include <cstddef>
#include <cstdint>

namespace VeskCore {

class BufferIO {
public:
    BufferIO() = default;
    BufferIO(std::uint64_t size, void* block, std::int32_t mode);

    bool open(std::uint64_t size, void* block, std::int32_t mode);
    void close();
    void reset();

    bool incrementPosition(std::uint64_t count);
    bool read(std::size_t itemSize, void* destination);
    bool readN(std::size_t itemSize, std::int32_t count, void* destination);
    bool write(std::size_t itemSize, const void* source);
    bool writeN(std::size_t itemSize, std::int32_t count, const void* source);

    bool isOpen() const { return mMode != 0; }
    std::uint64_t getPosition() const { return mPosition; }
    std::uint64_t getSize() const { return mSize; }
    std::uint64_t remaining() const { return mSize - mPosition; }
    std::int32_t getMode() const { return mMode; }
    const unsigned char* data() const { return mBlock; }

private:
    bool transfer(std::size_t itemSize, std::uint64_t count, void* memory, bool reading);

    unsigned char* mBlock = nullptr;
    std::uint64_t mSize = 0;
    std::uint64_t mPosition = 0;
    std::int32_t mMode = 0;
};

} // namespace VeskCore
