#pragma once
// The program's entry: prepares the process, proves OpenGL, builds the
// application object, checks its folders, shows the main window, offers the
// autosave of a run that ended unexpectedly or opens the command line's
// file, and runs the event loop. Also the crash report mode, started by the
// crash handler in a fresh process image.
#include <functional>
#include <string>
#include <vector>

#include <QStringList>

class Application;
class OpenGLProbe;
class QString;
class SettingsQt;
class DialogRunner;
class UserPrompts;

struct ProgramSeams {
    OpenGLProbe* openGL = nullptr;  // null: the Qt probe
    UserPrompts* prompts = nullptr; // null: Qt's dialogs
    DialogRunner* dialogs = nullptr; // null: modal dialogs with Qt's prompts, else none
    // Runs just before the event loop (tests inspect and quit here).
    std::function<void(Application&)> beforeEventLoop;
    bool showSplash = true;
    // A crash starts this program's report mode; off, it only leaves its dump.
    bool crashReport = true;
    // Options without a value that the command line takes besides the
    // program's own (a test build's); the program reads them in
    // beforeEventLoop.
    QStringList moreOptions;
    // Arguments the report mode gets after the program's own.
    std::vector<std::string> reportArguments;
    // The crash report closes itself after this long; 0: it waits for the
    // user.
    int reportAutoCloseMs = 0;
};

// The exit code of the program.
int runProgram(int argc, char** argv, const ProgramSeams& seams = ProgramSeams());

// Empty when the instance's temporary folder and the log folder exist, else
// the box's text: which folder could not be made and the system's reason.
QString folderProblem(const Application& application);
// Asks whether to restore the previous session's autosave, naming its
// project.
bool askSessionRestore(UserPrompts& prompts, const QString& autosave);
// Restores the default settings in full without a display (--restore):
// 0 once they are written, 1 when they cannot be.
int runRestore(int argc, char** argv);
// The report of a crash dump, closed after autoCloseMs unless 0; returns 1.
int runCrashReport(int argc, char** argv, int autoCloseMs = 0);
