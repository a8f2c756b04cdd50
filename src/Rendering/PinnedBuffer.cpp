/*
 * Lets OGRE create an ordinary static buffer, then replaces the storage behind its GL name with
 * the caller's memory. Both factories first ask available(), which tests the render system, the
 * entry points and the context and remembers what the renderer offers; pin() then does the
 * replacement and reports whether the GL took it. Any failure ends in a null pointer, so a caller
 * needs another way to fill its buffers.
 */
#include "Rendering/PinnedBuffer.h"

#include <cstring>

#include <OgreHardwareBufferManager.h>
#include <OgreRenderSystem.h>
#include <OgreRoot.h>

#include <OgreGLHardwareIndexBuffer.h>
#include <OgreGLHardwareVertexBuffer.h>

#include "Rendering/GlEntryPoint.h"

namespace {

constexpr unsigned kGlRenderer = 0x1F01;
constexpr unsigned kGlExtensions = 0x1F03;
constexpr unsigned kGlStaticDraw = 0x88E4;
constexpr unsigned kGlExternalVirtualMemoryBuffer = 0x9160; // GL_AMD_pinned_memory
constexpr unsigned kGlNoError = 0;

// The GL's entry points, found once.
struct GlEntryPoints {
    using GetCurrentContext = void* (*)();
    using GetString = const unsigned char* (*)(unsigned);
    using BindBuffer = void (*)(unsigned, unsigned);
    using BufferData = void (*)(unsigned, std::ptrdiff_t, const void*, unsigned);
    using GetError = unsigned (*)();

    GetCurrentContext currentContext = GlEntryPoint::find<GetCurrentContext>("glXGetCurrentContext");
    GetString getString = GlEntryPoint::find<GetString>("glGetString");
    BindBuffer bindBuffer = GlEntryPoint::find<BindBuffer>("glBindBuffer");
    BufferData bufferData = GlEntryPoint::find<BufferData>("glBufferData");
    GetError getError = GlEntryPoint::find<GetError>("glGetError");

    bool complete() const { return currentContext && getString && bindBuffer && bufferData && getError; }
};

const GlEntryPoints& gl()
{
    // Looked up at the first call and kept. available() tests the render system before it calls
    // this, so the lookup does not run ahead of it.
    static const GlEntryPoints entryPoints;
    return entryPoints;
}

bool glRenderSystem()
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    const Ogre::RenderSystem* system = root ? root->getRenderSystem() : nullptr;
    return system && system->getName() == "OpenGL Rendering Subsystem";
}

bool hasExtension(const char* extensions, const char* name)
{
    const std::size_t length = std::strlen(name);
    // Accepts whole names only, since the list is separated by spaces: a search for
    // GL_AMD_pinned_memory passes over GL_AMD_pinned_memory_x, because an underscore follows the
    // match, and goes on behind it. at[-1] is read only when the match is not at the start of the
    // list.
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length)
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

} // namespace

bool PinnedBuffer::available()
{
    // Asked of the first current context: OGRE's one context stays for the
    // process.
    static int offered = -1;
    // Tested at every call and not remembered: a call made before the context exists returns false
    // without settling the answer for later ones.
    if (!glRenderSystem() || !gl().complete() || !gl().currentContext())
        return false;
    if (offered < 0) {
        // A software rasteriser reads the model's memory as fast as a copy
        // of its own; a graphics card would read it over the bus at every
        // frame, and keeps its copy.
        const auto* extensions = reinterpret_cast<const char*>(gl().getString(kGlExtensions));
        const auto* renderer = reinterpret_cast<const char*>(gl().getString(kGlRenderer));
        // Only the first 8 characters count, as the renderer string goes on with version details
        // after the name.
        const bool software = renderer && (std::strncmp(renderer, "llvmpipe", 8) == 0 ||
                                           std::strncmp(renderer, "softpipe", 8) == 0);
        offered = software && extensions && hasExtension(extensions, "GL_AMD_pinned_memory") ? 1 : 0;
    }
    return offered == 1;
}

namespace {

// Gives the GL buffer name's storage over to the caller's memory; the
// binding point is one OGRE's state cache does not follow.
bool pin(unsigned name, const void* data, std::size_t bytes)
{
    // The GL keeps errors until they are read. Older ones are drained first, or the check after
    // bufferData would blame this call for them.
    while (gl().getError() != kGlNoError) {
    }
    gl().bindBuffer(kGlExternalVirtualMemoryBuffer, name);
    // Replaces the storage that OGRE allocated under this name; the size has to equal the one the
    // buffer was created with, since OGRE goes on using its own record of it.
    gl().bufferData(kGlExternalVirtualMemoryBuffer, std::ptrdiff_t(bytes), data, kGlStaticDraw);
    const bool pinned = gl().getError() == kGlNoError;
    gl().bindBuffer(kGlExternalVirtualMemoryBuffer, 0);
    return pinned;
}

} // namespace

Ogre::HardwareVertexBufferSharedPtr PinnedBuffer::vertices(const void* data, std::size_t vertexSize, std::size_t count)
{
    if (!data || vertexSize == 0 || count == 0 || !available())
        return {};
    Ogre::HardwareVertexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        vertexSize, count, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // The downcast holds because available() has confirmed OGRE's GL render system by name.
    const auto* glBuffer = static_cast<const Ogre::GLHardwareVertexBuffer*>(buffer.get());
    // 1000 vertices of 16 bytes pin 16000 bytes. On refusal the new buffer is dropped with its
    // last reference.
    if (!pin(glBuffer->getGLBufferId(), data, vertexSize * count))
        return {};
    return buffer;
}

Ogre::HardwareIndexBufferSharedPtr PinnedBuffer::indices(const std::uint32_t* data, std::size_t count)
{
    if (!data || count == 0 || !available())
        return {};
    Ogre::HardwareIndexBufferSharedPtr buffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        Ogre::HardwareIndexBuffer::IT_32BIT, count, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    const auto* glBuffer = static_cast<const Ogre::GLHardwareIndexBuffer*>(buffer.get());
    if (!pin(glBuffer->getGLBufferId(), data, sizeof(std::uint32_t) * count))
        return {};
    return buffer;
}
