#include "Workspace/WaitForFuture.h"

#include <atomic>
#include <exception>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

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

} // namespace

bool waitForFuture(QFuture<void> future)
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
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finishedCleanly(future);
}

bool waitForJob(std::function<void()> job)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    const bool clean = waitForFuture(QtConcurrent::run([job = std::move(job), done] {
        // Published on the way out, whatever the job threw.
        struct Publish {
            std::atomic<bool>& flag;
            ~Publish() { flag.store(true, std::memory_order_release); }
        } publish{*done};
        job();
    }));
    // The future finished after the job returned: the flag is set, and
    // reading it orders the job's writes before this return.
    (void)done->load(std::memory_order_acquire);
    return clean;
}
