#pragma once
// A multi-picture (MPO) file made from JPEG streams: the first carries an
// APP2 MP index (little endian) right after its start marker, listing every
// image. entryCount overrides the number of entries the index announces.
#include <string>
#include <vector>

namespace VeskTest {

inline void putLittle(std::string& s, unsigned v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// The images as the file stores them (the first with its index).
inline std::vector<std::string> composeMpo(const std::vector<std::string>& jpegs, std::string& file,
                                           int entryCount = -1)
{
    const unsigned n = static_cast<unsigned>(jpegs.size());
    const unsigned announced = entryCount < 0 ? n : static_cast<unsigned>(entryCount);
    const unsigned base = 2 + 4 + 4; // start marker, APP2 marker and length, "MPF\0"
    const unsigned entriesAt = 8 + 2 + 3 * 12 + 4;
    const unsigned segment = 2 + 4 + entriesAt + 16 * n;
    std::string tiff = "II";
    putLittle(tiff, 42, 2);
    putLittle(tiff, 8, 4);
    putLittle(tiff, 3, 2);
    putLittle(tiff, 0xB000, 2), putLittle(tiff, 7, 2), putLittle(tiff, 4, 4), tiff += "0100";
    putLittle(tiff, 0xB001, 2), putLittle(tiff, 4, 2), putLittle(tiff, 1, 4), putLittle(tiff, announced, 4);
    putLittle(tiff, 0xB002, 2), putLittle(tiff, 7, 2), putLittle(tiff, 16 * announced, 4), putLittle(tiff, entriesAt, 4);
    putLittle(tiff, 0, 4);
    unsigned offset = static_cast<unsigned>(jpegs[0].size()) + 2 + segment;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned size = i == 0 ? offset : static_cast<unsigned>(jpegs[i].size());
        putLittle(tiff, i == 0 ? 0x20030000u : 0x00020002u, 4);
        putLittle(tiff, size, 4);
        putLittle(tiff, i == 0 ? 0 : offset - base, 4);
        putLittle(tiff, 0, 4);
        if (i > 0)
            offset += size;
    }
    std::string app2 = "\xFF\xE2";
    app2 += char(segment >> 8), app2 += char(segment & 0xFF);
    app2 += std::string("MPF\0", 4) + tiff;
    std::vector<std::string> stored = jpegs;
    stored[0] = jpegs[0].substr(0, 2) + app2 + jpegs[0].substr(2);
    file.clear();
    for (const std::string& s : stored)
        file += s;
    return stored;
}

} // namespace VeskTest
