#pragma once
// What the graphics adapter behind OGRE's GL render system takes, asked
// from the render system's current OpenGL context: the largest texture and
// the largest off-screen render target. 0 when it cannot be asked (OGRE has
// no render system, or no OpenGL context is current). GUI thread only.
class AdapterLimits {
public:
    // GL_MAX_TEXTURE_SIZE.
    static unsigned textureSize();
    // The largest side of an off-screen target with a depth buffer: the
    // least of the texture, render-buffer and viewport limits.
    static unsigned renderTargetSize();
};
