/*
 * Packs a marker's cells into a 16-bit code, turns such codes and draws the marker with its
 * border. Bit y * side + x stands for column x, row y throughout.
 */
#include "MarkerDetector/Marker.h"

std::uint16_t Marker::code() const
{
    std::uint16_t bits = 0;
    for (int i = 0; i < side * side; ++i)
        if (mCells[static_cast<std::size_t>(i)])
            bits = static_cast<std::uint16_t>(bits | (1u << i));
    return bits;
}

std::uint16_t Marker::rotateClockwise(std::uint16_t code)
{
    std::uint16_t out = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (code & (1u << (y * side + x)))
                out = static_cast<std::uint16_t>(out | (1u << (x * side + (side - 1 - y))));
    return out;
}

std::vector<std::uint8_t> Marker::renderImage(int size) const
{
    if (size <= 0)
        return {};
    constexpr int framed = side + 2;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y) {
        // Gives -1 or side on the border. At size 12, rows 0 and 1 give -1 and row 2 gives cell
        // row 0.
        const int cy = static_cast<int>(static_cast<long long>(y) * framed / size) - 1;
        for (int x = 0; x < size; ++x) {
            const int cx = static_cast<int>(static_cast<long long>(x) * framed / size) - 1;
            if (cx >= 0 && cx < side && cy >= 0 && cy < side)
                image[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
                    mCells[static_cast<std::size_t>(cy * side + cx)];
        }
    }
    return image;
}
