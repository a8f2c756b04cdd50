/*
 * Checks the library's CRC-32C against a slow bitwise version, both for whole buffers and for
 * buffers fed in two chained pieces.
 */
#include "VeskCore/Utils/Crc32c.h"

#include "VeskCore/Random.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bit by bit, from the definition.
std::uint32_t reference(const std::string& bytes)
{
    // Starts from all ones and is inverted at the end, so empty input gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return ~c;
}

} // namespace

TEST(Crc32c, MatchesTheDefinitionAndChains)
{
    EXPECT_EQ(VeskCore::crc32c("123456789", 9), 0xE3069283u); // the standard check value
    EXPECT_EQ(VeskCore::crc32c("", 0), 0u);
    VeskCore::Random random(3);
    std::string bytes(300, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random.next() & 0xff);
    // Every length and alignment around the 8-byte steps, whole and split.
    for (std::size_t offset = 0; offset < 9; ++offset)
        for (std::size_t length = 0; length + offset <= 80; ++length) {
            const std::string part = bytes.substr(offset, length);
            const std::uint32_t whole = VeskCore::crc32c(part.data(), part.size());
            ASSERT_EQ(whole, reference(part)) << offset << " " << length;
            // Lengths below 3 give an empty first piece; length 80 splits into 26 and 54 bytes, so
            // the second piece starts away from an 8-byte step.
            const std::size_t split = length / 3;
            EXPECT_EQ(VeskCore::crc32cUpdate(VeskCore::crc32c(part.data(), split), part.data() + split, length - split),
                      whole);
        }
}
