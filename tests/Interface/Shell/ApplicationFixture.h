#pragma once
// An Application over temporary user folders (data, settings, cache with
// the temporary root), with a fake OpenGL probe, recording prompts and a CPU that has
// SSE4.2; the settings file is seeded so that the run is not a first start.
#include <memory>
#include <string>

#include <QStringList>
#include <QTemporaryDir>

#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/OpenGLProbe.h"
#include "Workspace/UserPrompts.h"

namespace InterfaceTest {

class FakeOpenGL : public OpenGLProbe {
public:
    bool supports(int, int) override { return available; }
    bool available = true;
};

class ApplicationFixture {
public:
    ApplicationFixture();
    ~ApplicationFixture();

    // Lines of the application's ini file ("[Group]" and "key=value").
    void seedSettings(const QStringList& lines);
    Application& start(const QStringList& arguments = {});
    void stop();

    QString dataHome() const { return mRoot.path() + "/data"; }
    QString configHome() const { return mRoot.path() + "/config"; }
    QString tempHome() const { return mRoot.path() + "/tmp"; }
    QString cacheHome() const { return mRoot.path() + "/cache"; }
    // The temporary root the application uses, in the user's cache.
    QString tempRoot() const { return cacheHome() + "/Ovt Corvane/Temp"; }

    Application::Options options;
    FakeOpenGL openGL;
    RecordingPrompts prompts;
    RecordingDialogRunner dialogs{prompts.lines};
    std::unique_ptr<Application> app;

private:
    QTemporaryDir mRoot;
    int mArgc = 0;
    std::vector<std::string> mArguments;
    std::vector<char*> mArgv;
};

} // namespace InterfaceTest
