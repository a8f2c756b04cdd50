#pragma once
// One coded target: 4 x 4 cells, each black (0) or white (255).
#include <array>
#include <cstdint>
#include <vector>

class Marker {
public:
    static constexpr int side = 4;
    explicit Marker(const std::array<std::uint8_t, side * side>& cells) : mCells(cells) {}

    // Row by row.
    const std::array<std::uint8_t, side * side>& cells() const { return mCells; }
    // A size x size grey picture, row by row: the cells inside a black border
    // one cell wide, scaled to the size.
    std::vector<std::uint8_t> renderImage(int size) const;

private:
    std::array<std::uint8_t, side * side> mCells;
};
