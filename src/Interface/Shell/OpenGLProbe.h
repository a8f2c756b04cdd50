#pragma once
// Whether the machine can draw with OpenGL of at least a given version.
// The Qt form makes a hidden offscreen surface with a context; when no
// Qt application exists yet it makes a short-lived one for the probe (before
// the program's own). Tests give a fake.
class OpenGLProbe {
public:
    virtual ~OpenGLProbe();
    virtual bool supports(int major, int minor) = 0;
};

class QtOpenGLProbe : public OpenGLProbe {
public:
    // The arguments are only used when the probe needs its own application.
    QtOpenGLProbe(int argc, char** argv) : mArgc(argc), mArgv(argv) {}
    bool supports(int major, int minor) override;

private:
    int mArgc;
    char** mArgv;
};
