#include "Rendering/PackedColourTable.h"

#include "Rendering/VertexColour.h"

PackedColourTable::PackedColourTable()
{
    // getAsBYTE packs each channel on its own: the packed colour is the
    // sum of its channels' packed bytes, alpha (always 1) included.
    mAlpha = VertexColour::fromBytes(0, 0, 0).getAsBYTE();
    for (int c = 0; c < 256; ++c) {
        const auto byte = std::uint8_t(c);
        mRed[std::size_t(c)] = VertexColour::fromBytes(byte, 0, 0).getAsBYTE() & ~mAlpha;
        mGreen[std::size_t(c)] = VertexColour::fromBytes(0, byte, 0).getAsBYTE() & ~mAlpha;
        mBlue[std::size_t(c)] = VertexColour::fromBytes(0, 0, byte).getAsBYTE() & ~mAlpha;
    }
}

const PackedColourTable& PackedColourTable::instance()
{
    static const PackedColourTable table;
    return table;
}
