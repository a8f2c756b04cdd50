#pragma once
// The bytes of a stored reproducer (fuzz/reproducers/TARGET/NAME.hex, the
// hex text the fuzz replay reads), for tests that open it as a user would.
#include <fstream>
#include <iterator>
#include <string>

#include "support/TestPaths.h"

namespace VeskTest {

inline std::string reproducerBytes(const std::string& target, const std::string& name)
{
    std::ifstream in(std::string(VESK_TEST_SOURCE_DIR) + "/../fuzz/reproducers/" + target + "/" + name + ".hex");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bytes;
    int high = -1;
    for (const char c : text) {
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return bytes;
}

} // namespace VeskTest
