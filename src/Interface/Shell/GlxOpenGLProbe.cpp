/*
 * Answers whether the X server's OpenGL reaches a wanted version by making a throwaway context and
 * reading its version text. supports builds the window and context, asks versionReaches while the
 * context is current, then frees all but the display connection, which the destructor closes.
 */
#include "Interface/Shell/GlxOpenGLProbe.h"

#include <cstdlib>
#include <cstring>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

GlxOpenGLProbe::~GlxOpenGLProbe()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

// A null text, or one without a digit, gives false. For "OpenGL ES 3.2 Mesa" the scan stops at the
// 3, so the major is 3 and a wanted major of 2 passes while 3 does not.
bool GlxOpenGLProbe::versionReaches(const char* text, int major, int minor)
{
    if (!text)
        return false;
    const bool es = std::strncmp(text, "OpenGL ES", 9) == 0;
    const char* digits = text;
    while (*digits && (*digits < '0' || *digits > '9'))
        ++digits;
    char* end = nullptr;
    const long actualMajor = std::strtol(digits, &end, 10);
    if (end == digits)
        return false;
    // For "4.5 (Compatibility Profile)" the second parse stops at the space and gives 5; without a
    // dot the minor counts as 0.
    const long actualMinor = *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
    if (es)
        return actualMajor >= 2 && major <= 2;
    return actualMajor > major || (actualMajor == major && actualMinor >= minor);
}

bool GlxOpenGLProbe::supports(int major, int minor)
{
    // Opened at the first call and reused; after a failed open the next call tries again.
    if (!mDisplay)
        mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
        return false;
    Display* display = mDisplay;
    const int screen = DefaultScreen(display);
    int attributes[] = {GLX_RGBA,       GLX_DOUBLEBUFFER,   GLX_RED_SIZE,     8, GLX_GREEN_SIZE, 8,
                        GLX_BLUE_SIZE,  8,                  GLX_DEPTH_SIZE,   24, GLX_STENCIL_SIZE, 8,
                        None};
    XVisualInfo* visual = glXChooseVisual(display, screen, attributes);
    if (!visual)
        return false;
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes window{};
    // The visual may differ from the root window's, and then X refuses a window that lacks its own
    // colormap and border pixel.
    window.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    window.border_pixel = 0;
    // Never mapped.
    const Window hidden = XCreateWindow(display, root, 0, 0, 640, 480, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWBorderPixel, &window);
    bool ok = false;
    if (GLXContext context = glXCreateContext(display, visual, nullptr, True)) {
        if (glXMakeCurrent(display, hidden, context)) {
            // The version text can be read only while a context is current, so the comparison
            // comes before the release.
            ok = versionReaches(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor);
            glXMakeCurrent(display, None, nullptr);
        }
        glXDestroyContext(display, context);
    }
    XDestroyWindow(display, hidden);
    XFreeColormap(display, window.colormap);
    XFree(visual);
    XSync(display, False);
    return ok;
}
