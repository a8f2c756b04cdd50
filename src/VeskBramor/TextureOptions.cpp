/*
 * Accepts only photo resolutions in (0, 1]; the negated comparison in check() also turns NaN away.
 */
#include "VeskBramor/TextureOptions.h"

namespace VeskBramor {

std::string TextureOptions::check() const
{
    if (!(imageResolution > 0.0) || imageResolution > 1.0)
        return "the texture's photo resolution must be above 0 and at most 1 (is " +
               std::to_string(imageResolution) + ")";
    return {};
}

} // namespace VeskBramor
