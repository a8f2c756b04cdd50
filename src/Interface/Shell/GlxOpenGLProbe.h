#pragma once
// The OpenGL probe of the X11 platform, made without the toolkit: a hidden
// 640 x 480 window of the default screen with a context of a double-buffered
// RGBA visual (24 depth, 8 stencil bits), whose version text is read. The
// display connection stays open while the probe exists, so that the driver
// the context loaded stays loaded for the application's own connection
// instead of being unloaded and loaded again.
#include "Interface/Shell/OpenGLProbe.h"

struct _XDisplay;

class GlxOpenGLProbe : public OpenGLProbe {
public:
    GlxOpenGLProbe() = default;
    ~GlxOpenGLProbe() override;
    GlxOpenGLProbe(const GlxOpenGLProbe&) = delete;
    GlxOpenGLProbe& operator=(const GlxOpenGLProbe&) = delete;

    // False without a display, a matching visual or a context.
    bool supports(int major, int minor) override;

    // "4.5 (Compatibility Profile) Mesa 22.3.6", "OpenGL ES 3.2 Mesa ...":
    // whether the version text reaches major.minor (an OpenGL ES text
    // passes for OpenGL 2.0 and below).
    static bool versionReaches(const char* text, int major, int minor);

private:
    _XDisplay* mDisplay = nullptr;
};
