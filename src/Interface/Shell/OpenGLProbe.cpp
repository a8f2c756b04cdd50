/*
 * Answers the version question by creating a real context and reading back the format it got. A
 * context or surface that cannot be made counts as no.
 */
#include "Interface/Shell/OpenGLProbe.h"

#include <memory>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

OpenGLProbe::~OpenGLProbe() = default;

bool QtOpenGLProbe::supports(int major, int minor)
{
    // Declared first, so that it outlives the surface and the context below.
    std::unique_ptr<QGuiApplication> own;
    int argc = mArgc > 0 ? 1 : 0;
    if (!QCoreApplication::instance()) {
        // Only the program's name: the options are the real application's.
        own = std::make_unique<QGuiApplication>(argc, mArgv);
    }
    QSurfaceFormat format;
    format.setVersion(2, 0);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    QSurfaceFormat actual = context.format();
    // A desktop 4.1 passes for 3.3, a 3.2 does not; OpenGL ES passes only when major is at most 2.
    bool ok = context.isOpenGLES() ? (actual.majorVersion() >= 2 && major <= 2)
                                   : (actual.majorVersion() > major ||
                                      (actual.majorVersion() == major && actual.minorVersion() >= minor));
    context.doneCurrent();
    return ok;
}
