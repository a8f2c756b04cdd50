#include "Workspace/WaitForFuture.h"

#include <exception>
#include <new>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureInterface>
#include <QFutureWatcher>

#include "VeskCore/Logger.h"

namespace {

void wait(QFuture<void>& future, QEventLoop::ProcessEventsFlags flags)
{
    if (!QCoreApplication::instance()) {
        future.waitForFinished();
        return;
    }
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    // finished() is delivered through an event loop, the local one or one
    // running inside a handler it called; quit only ends the local loop
    // once it runs, so the flag covers a finish seen before exec.
    bool done = false;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, [&loop, &done] {
        done = true;
        loop.quit();
    });
    // A finished future still reports finished() through the loop.
    watcher.setFuture(future);
    if (!done)
        loop.exec(flags);
}

} // namespace

VeskCore::JobResult<void> waitForJob(std::function<void()> job, bool takingInput)
{
    // A thread of its own, started here and joined once the job has
    // finished: both order the job's reads and writes with the caller's.
    QFutureInterface<void> state;
    state.reportStarted();
    std::string error;
    bool failed = false;
    std::thread worker([&job, &error, &failed, &state] {
        try {
            job();
        } catch (const std::bad_alloc&) {
            failed = true;
            error = "There is not enough memory.";
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        } catch (...) {
            failed = true;
            error = "Unknown error.";
        }
        state.reportFinished();
    });
    QFuture<void> future = state.future();
    wait(future, takingInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.join();
    VeskCore::JobResult<void> result;
    result.summary.task = "Background work";
    if (failed) {
        VeskCore::logLine("Background work stopped by an error: ", error);
        result.summary.end(VeskCore::RunSummary::Termination::Failed, error);
    } else {
        result.summary.end(VeskCore::RunSummary::Termination::Success, "");
    }
    return result;
}
