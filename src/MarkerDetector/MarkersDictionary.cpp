/*
 * Holds the known markers and finds which one, in which quarter turn, a 16-bit code belongs to.
 * Both constructors end by listing the four turned codes of each marker in one flat table, and the
 * lookups use only that table's order, so it must be rebuilt whenever the markers change.
 */
#include "MarkerDetector/MarkersDictionary.h"

#include <algorithm>
#include <bitset>

#include "MobCuda/MobImage.h"

namespace {
int differingCells(std::uint16_t a, std::uint16_t b)
{
    return static_cast<int>(std::bitset<16>(static_cast<unsigned>(a ^ b)).count());
}
} // namespace

MarkersDictionary::MarkersDictionary(const MobImage<unsigned char>& image, unsigned count)
{
    // An image of the wrong shape leaves the dictionary empty.
    if (!image.mData || image.mWidth != Marker::side || image.mHeight != Marker::side || image.mChannels != 1)
        return;
    // One marker per depth slice, and no more than the image holds.
    const unsigned kept = std::min(count, image.mDepth);
    mMarkers.reserve(kept);
    for (unsigned z = 0; z < kept; ++z) {
        Marker::Cells cells{};
        for (unsigned y = 0; y < Marker::side; ++y)
            for (unsigned x = 0; x < Marker::side; ++x)
                cells[y * Marker::side + x] = image(x, y, z) ? 255 : 0;
        mMarkers.emplace_back(cells);
    }
    buildRotations();
}

MarkersDictionary::MarkersDictionary(std::vector<Marker> markers) : mMarkers(std::move(markers))
{
    buildRotations();
}

// Entry 4 * m + r is marker m after r clockwise turns; entry 14 is marker 3 turned twice.
void MarkersDictionary::buildRotations()
{
    mRotations.clear();
    mRotations.reserve(mMarkers.size() * 4);
    for (const Marker& m : mMarkers) {
        std::uint16_t code = m.code();
        for (int r = 0; r < 4; ++r) {
            mRotations.push_back(code);
            code = Marker::rotateClockwise(code);
        }
    }
}

MarkersDictionary::Match MarkersDictionary::match(std::uint16_t code, int maxDistance) const
{
    Match best;
    // One past the limit, so a distance equal to maxDistance still matches.
    best.distance = maxDistance + 1;
    bool tie = false;
    for (std::size_t i = 0; i < mRotations.size(); ++i) {
        const int d = differingCells(code, mRotations[i]);
        if (d < best.distance) {
            best.index = static_cast<int>(i / 4);
            best.rotation = static_cast<int>(i % 4);
            best.distance = d;
            tie = false;
        } else if (d == best.distance && best.index >= 0) {
            // Two entries equally near make the code ambiguous, unless a nearer one follows:
            // distances 1, 1, 0 match, 2, 1, 1 do not.
            tie = true;
        }
    }
    if (best.index < 0 || tie)
        return Match{};
    return best;
}

int MarkersDictionary::minimumDistance() const
{
    int least = 16;
    for (std::size_t a = 0; a < mMarkers.size(); ++a) {
        for (int r = 1; r < 4; ++r)
            least = std::min(least, differingCells(mRotations[a * 4], mRotations[a * 4 + static_cast<std::size_t>(r)]));
        // One side can stay unturned, since turning both codes alike keeps their distance.
        for (std::size_t b = a + 1; b < mMarkers.size(); ++b)
            for (int r = 0; r < 4; ++r)
                least = std::min(least,
                                 differingCells(mRotations[a * 4], mRotations[b * 4 + static_cast<std::size_t>(r)]));
    }
    return least;
}
