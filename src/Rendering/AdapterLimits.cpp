/*
 * Asks OpenGL for its size limits through entry points looked up by name at run time, so a missing
 * context or function yields 0 rather than a call through null. Nothing is cached: each call
 * queries the context current at that moment.
 */
#include "Rendering/AdapterLimits.h"

#include <algorithm>

#include <OgreRoot.h>

#include "Rendering/GlEntryPoint.h"

namespace {

constexpr unsigned kGlMaxTextureSize = 0x0D33;
constexpr unsigned kGlMaxViewportDims = 0x0D3A;
constexpr unsigned kGlMaxRenderbufferSize = 0x84E8;

bool glContextCurrent()
{
    if (!Ogre::Root::getSingletonPtr() || !Ogre::Root::getSingleton().getRenderSystem())
        return false;
    using GetCurrentContext = void* (*)();
    auto* current = GlEntryPoint::find<GetCurrentContext>("glXGetCurrentContext");
    return current && current();
}

// The integers of the query (0 where it gives none); false without OpenGL.
bool glIntegers(unsigned name, int* values)
{
    using GetIntegerv = void (*)(unsigned, int*);
    auto* getIntegerv = GlEntryPoint::find<GetIntegerv>("glGetIntegerv");
    if (!getIntegerv)
        return false;
    getIntegerv(name, values);
    return true;
}

unsigned positive(int value) { return value > 0 ? unsigned(value) : 0u; }

} // namespace

unsigned AdapterLimits::textureSize()
{
    int size = 0;
    if (!glContextCurrent() || !glIntegers(kGlMaxTextureSize, &size))
        return 0;
    return positive(size);
}

unsigned AdapterLimits::renderTargetSize()
{
    // A non-zero texture size also proves that a context is current, so the queries below need no
    // check of their own.
    const unsigned texture = textureSize();
    if (texture == 0)
        return 0;
    int renderbuffer = 0;
    // GL_MAX_VIEWPORT_DIMS writes two integers, width and height.
    int viewport[2] = {0, 0};
    glIntegers(kGlMaxRenderbufferSize, &renderbuffer);
    glIntegers(kGlMaxViewportDims, viewport);
    unsigned limit = texture;
    // A limit that stayed 0 counts as unreported and is skipped: texture 16384, render buffer 0
    // and viewport 8192 x 8192 give 8192.
    for (int value : {renderbuffer, viewport[0], viewport[1]})
        if (positive(value) > 0)
            limit = std::min(limit, positive(value));
    return limit;
}
