#pragma once
// One coded target: 4 x 4 cells, each black (0) or white (255).
#include <array>
#include <cstdint>
#include <vector>

class Marker {
public:
    static constexpr int side = 4;
    using Cells = std::array<std::uint8_t, side * side>;

    explicit Marker(const Cells& cells) : mCells(cells) {}

    // Row by row.
    const Cells& cells() const { return mCells; }
    // One bit per cell, row by row from bit 0: set where the cell is white.
    std::uint16_t code() const;
    // A size x size grey picture, row by row: the cells inside a black border
    // one cell wide, scaled to the size.
    std::vector<std::uint8_t> renderImage(int size) const;

    // The code turned by 90 degrees clockwise as seen on the page (rows
    // down): the cell at column x, row y moves to column side-1-y, row x.
    static std::uint16_t rotateClockwise(std::uint16_t code);

private:
    Cells mCells;
};
