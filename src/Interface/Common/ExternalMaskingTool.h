#pragma once
// The separate masking program, always given an argument list and never run
// through a shell: started detached, or run with a call when it ends.
#include <functional>

#include <QString>
#include <QStringList>

class ExternalMaskingTool {
public:
    enum class Outcome { NotStarted, Crashed, Exited };
    // How the run ended and the program's exit code (Exited only).
    using Finished = std::function<void(Outcome outcome, int exitCode)>;

    virtual ~ExternalMaskingTool();
    // False when the program could not be started.
    virtual bool start(const QString& program, const QStringList& arguments);
    // Runs the program without waiting; finished is called once on the
    // calling thread's event loop when it ends, or before run returns when
    // it is no executable file.
    virtual void run(const QString& program, const QStringList& arguments, Finished finished);
};
