/*
 * Tints a colour towards red: grey 0.8 becomes (1.0, 0.5, 0.5), and the input's alpha is ignored.
 */
#include "Rendering/VertexColour.h"

#include <algorithm>

namespace VertexColour {

Ogre::ColourValue selected(const Ogre::ColourValue& colour)
{
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return Ogre::ColourValue(clamp(colour.r + 0.3f), clamp(colour.g - 0.3f), clamp(colour.b - 0.3f), 1.0f);
}

} // namespace VertexColour
