#pragma once
// The vertex colours the geometry-building render objects share: byte
// channels divided by 255, the grey of objects that do not show the
// element's colours, the tint of selected vertices, alpha always 1.
#include <cstdint>

#include <OgreColourValue.h>

namespace VertexColour {

inline Ogre::ColourValue fromBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Ogre::ColourValue(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
}

inline Ogre::ColourValue grey() { return Ogre::ColourValue(0.8f, 0.8f, 0.8f, 1.0f); }

// Red + 0.3, green and blue - 0.3, each clamped to [0, 1].
Ogre::ColourValue selected(const Ogre::ColourValue& colour);

} // namespace VertexColour
