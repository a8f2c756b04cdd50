#include "Workspace/WaitForFuture.h"

#include <exception>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFutureInterface>

#include "VeskCore/Logger.h"

namespace {

// Waits; what the work threw stays here, logged.
bool finishedCleanly(QFuture<void>& future)
{
    try {
        future.waitForFinished();
        return true;
    } catch (const std::exception& e) {
        VeskCore::logLine("Background work stopped by an error: ", e.what());
    } catch (...) {
        VeskCore::logLine("Background work stopped by an unknown error.");
    }
    return false;
}

bool wait(QFuture<void>& future, QEventLoop::ProcessEventsFlags flags)
{
    if (!QCoreApplication::instance())
        return finishedCleanly(future);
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
    return finishedCleanly(future);
}

} // namespace

bool waitForFuture(QFuture<void> future) { return wait(future, QEventLoop::ExcludeUserInputEvents); }

bool waitForFutureTakingInput(QFuture<void> future) { return wait(future, QEventLoop::AllEvents); }

bool waitForJob(std::function<void()> job, bool takingInput)
{
    // A thread of its own, started here and joined once the job has
    // finished: both order the job's reads and writes with the caller's.
    QFutureInterface<void> state;
    state.reportStarted();
    std::exception_ptr error;
    std::thread worker([&job, &error, &state] {
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        state.reportFinished();
    });
    QFuture<void> future = state.future();
    wait(future, takingInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (!error)
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        VeskCore::logLine("Background work stopped by an error: ", e.what());
    } catch (...) {
        VeskCore::logLine("Background work stopped by an unknown error.");
    }
    return false;
}
