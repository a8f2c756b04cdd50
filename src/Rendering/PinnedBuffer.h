#pragma once
// Static vertex and index buffers whose storage is the caller's memory,
// through GL_AMD_pinned_memory where OGRE's GL render system runs on Mesa's
// software rasteriser, which offers it: the vertices and indices are read in
// place instead of from a copy the GL keeps (a graphics card keeps its
// copy). The memory must stay valid and unchanged while the buffer may be
// drawn. GUI thread only, with the render system's context current.
#include <cstddef>
#include <cstdint>

#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>

class PinnedBuffer {
public:
    // Whether buffers are pinned on the current context.
    static bool available();
    // A buffer of count vertices of vertexSize bytes each, read from data;
    // null when pinning is not available or the GL refused it.
    static Ogre::HardwareVertexBufferSharedPtr vertices(const void* data, std::size_t vertexSize, std::size_t count);
    // A buffer of count 32-bit indices read from data; null as above.
    static Ogre::HardwareIndexBufferSharedPtr indices(const std::uint32_t* data, std::size_t count);
};
