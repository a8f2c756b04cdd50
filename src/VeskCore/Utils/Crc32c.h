#pragma once
// CRC-32C (the Castagnoli polynomial, reflected, as iSCSI and E57 use it),
// with the SSE 4.2 instruction where the processor has it.
#include <cstddef>
#include <cstdint>

namespace VeskCore {

// The checksum of size bytes.
std::uint32_t crc32c(const void* data, std::size_t size);
// Continues a checksum: crc32cUpdate(crc32c(a), b) is the checksum of a
// followed by b; crc32cUpdate(0, a) is crc32c(a).
std::uint32_t crc32cUpdate(std::uint32_t crc, const void* data, std::size_t size);

} // namespace VeskCore
