#include "Workspace/WaitForFuture.h"

#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>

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
    bool clean = true;
    auto* watcher = new QFutureWatcher<void>;
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [&loop, &clean, watcher, future]() mutable {
                         while (!loop.isRunning())
                             QThread::msleep(1);
                         loop.quit();
                         watcher->deleteLater();
                         clean = finishedCleanly(future);
                     });
    // A finished future still reports finished() through the loop.
    watcher->setFuture(future);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return clean;
}
