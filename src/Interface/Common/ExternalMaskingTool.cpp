/*
 * Checks that the path names an executable file, then launches it in that file's own folder,
 * either detached or as a process whose end is reported. For run, two signal handlers share one
 * callback and split the possible endings between them, so that it is called once.
 */
#include "Interface/Common/ExternalMaskingTool.h"

#include <memory>

#include <QFileInfo>
#include <QProcess>

namespace {

bool isExecutableFile(const QFileInfo& info) { return info.isFile() && info.isExecutable(); }

} // namespace

ExternalMaskingTool::~ExternalMaskingTool() = default;

bool ExternalMaskingTool::start(const QString& program, const QStringList& arguments)
{
    const QFileInfo info(program);
    if (program.isEmpty() || !isExecutableFile(info))
        return false;
    return QProcess::startDetached(info.absoluteFilePath(), arguments, info.absolutePath());
}

void ExternalMaskingTool::run(const QString& program, const QStringList& arguments, Finished finished)
{
    const QFileInfo info(program);
    if (program.isEmpty() || !isExecutableFile(info)) {
        finished(Outcome::NotStarted, -2);
        return;
    }
    // Lives until the program ends, whatever becomes of the caller.
    auto* process = new QProcess;
    // Both handlers need the callback, so they share one copy.
    auto done = std::make_shared<Finished>(std::move(finished));
    QObject::connect(process, &QProcess::errorOccurred, [process, done](QProcess::ProcessError error) {
        // Other errors are ignored here because a crash also emits finished, where it is reported;
        // handling both would call back twice.
        if (error != QProcess::FailedToStart)
            return;
        (*done)(Outcome::NotStarted, -2);
        process->deleteLater();
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     [process, done](int exitCode, QProcess::ExitStatus status) {
                         // The exit code means nothing after a crash, so -1 is passed in its
                         // place.
                         if (status == QProcess::CrashExit)
                             (*done)(Outcome::Crashed, -1);
                         else
                             (*done)(Outcome::Exited, exitCode);
                         // Deletion is deferred because the process is still emitting the signal
                         // that led here.
                         process->deleteLater();
                     });
    process->setWorkingDirectory(info.absolutePath());
    process->setProgram(info.absoluteFilePath());
    process->setArguments(arguments);
    // Comes after the connections, since a failure to start can be reported from within start().
    process->start();
}
