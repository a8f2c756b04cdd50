/*
 * Reads slices of an image into markers in slice order, so marker n comes from slice n, with y
 * counting its rows and x its columns.
 */
#include "Interface/Common/MarkersDictionary.h"

#include <algorithm>

#include "MobCuda/MobImage.h"

MarkersDictionary::MarkersDictionary(const MobImage<unsigned char>& image, unsigned count)
{
    if (!image.mData || image.mWidth != Marker::side || image.mHeight != Marker::side || image.mChannels != 1)
        return;
    const unsigned kept = std::min(count, image.mDepth);
    mMarkers.reserve(kept);
    for (unsigned z = 0; z < kept; ++z) {
        std::array<std::uint8_t, Marker::side * Marker::side> cells{};
        // Any nonzero value counts as white: a 1 in the image becomes 255.
        for (unsigned y = 0; y < Marker::side; ++y)
            for (unsigned x = 0; x < Marker::side; ++x)
                cells[y * Marker::side + x] = image(x, y, z) ? 255 : 0;
        mMarkers.emplace_back(cells);
    }
}
