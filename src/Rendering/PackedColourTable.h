#pragma once
// VertexColour::fromBytes packed as ManualObject packs a vertex colour
// (Ogre::ColourValue::getAsBYTE), through a table per channel: the same
// bytes without the floats of every vertex.
#include <array>
#include <cstdint>

#include <OgreColourValue.h>

class PackedColourTable {
public:
    PackedColourTable();
    // The one table; it never changes.
    static const PackedColourTable& instance();

    Ogre::RGBA operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) const
    {
        return mAlpha | mRed[r] | mGreen[g] | mBlue[b];
    }

private:
    std::array<Ogre::RGBA, 256> mRed{}, mGreen{}, mBlue{};
    Ogre::RGBA mAlpha = 0;
};
