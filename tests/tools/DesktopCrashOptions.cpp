// The tests' build of the desktop program (vesk-test-crashes): vesk with
// options that crash it after an autosave and a crash report that closes
// itself. The shipped program knows none of them.
//   --crash-now          a fault on a worker thread (SIGSEGV)
//   --crash-now-throw    an exception that leaves a worker thread (SIGABRT)
//   --crash-now-in-event an exception out of an event handler
//   --test-auto-close    the crash report closes itself, also in the report
//                        mode the crash starts
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "App/Program.h"
#include "Interface/Shell/Application.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

namespace {

const char kAutoClose[] = "--test-auto-close";

void crashOnWorkerThread(Application& app)
{
    app.autosave();
    std::thread([] { std::raise(SIGSEGV); }).detach();
}

void throwOnWorkerThread(Application& app)
{
    app.autosave();
    std::thread([] { throw std::runtime_error("test exception on a worker thread"); }).detach();
}

void throwInEvent(Application& app)
{
    app.autosave();
    throw std::runtime_error("test exception in an event handler");
}

} // namespace

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    ProgramSeams seams;
    seams.moreOptions = QStringList{"--crash-now", "--crash-now-throw", "--crash-now-in-event", kAutoClose};
    bool autoClose = false;
    for (int i = 1; i < argc; ++i)
        autoClose = autoClose || std::string(argv[i]) == kAutoClose;
    if (autoClose) {
        const bool reportMode = argc >= 2 && std::string(argv[1]) == "--crash-report";
        seams.reportAutoCloseMs = reportMode ? 1500 : 500;
        seams.reportArguments = {kAutoClose};
    }
    seams.beforeEventLoop = [](Application& app) {
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.contains("--crash-now"))
            QTimer::singleShot(0, &app, [&app] { crashOnWorkerThread(app); });
        if (arguments.contains("--crash-now-throw"))
            QTimer::singleShot(0, &app, [&app] { throwOnWorkerThread(app); });
        if (arguments.contains("--crash-now-in-event"))
            QTimer::singleShot(0, &app, [&app] { throwInEvent(app); });
    };
    return runProgram(argc, argv, seams);
}
