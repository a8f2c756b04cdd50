/*
 * Holds the failure paths of Face's inline methods: each logs its message and hands back the
 * refusal value, false or -1.
 */
#include "edge-preserving-meshing/Face.h"

#include "VeskCore/Assert.h"

namespace VeskQuillon {

bool Face::refuseSide()
{
    VESK_FAIL("Face::pushSideInfo - Complex face.");
    return false;
}

std::int32_t Face::invalidTetrahedron()
{
    VESK_FAIL("Face::getTetrahedronIdx - Invalid index.");
    return -1;
}

std::int32_t Face::invalidTriangle()
{
    VESK_FAIL("Face::getTriangleIdx - Invalid index.");
    return -1;
}

} // namespace VeskQuillon
