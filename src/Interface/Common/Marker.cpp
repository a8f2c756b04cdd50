/*
 * Draws a marker's cells into a square grey picture by mapping each pixel back to the cell that
 * covers it.
 */
#include "Interface/Common/Marker.h"

std::vector<std::uint8_t> Marker::renderImage(int size) const
{
    if (size <= 0)
        return {};
    constexpr int framed = side + 2;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < size; ++y) {
        // framed is 6, so at size 12 rows 0 and 1 give -1, the border left at 0, and rows 2 and 3
        // give cell row 0.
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
