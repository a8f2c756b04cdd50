#include "Workspace/WaitForFuture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>

void waitForFuture(QFuture<void> future)
{
    if (!QCoreApplication::instance()) {
        future.waitForFinished();
        return;
    }
    QEventLoop loop;
    auto* watcher = new QFutureWatcher<void>;
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [&loop, watcher, future]() mutable {
        while (!loop.isRunning())
            QThread::msleep(1);
        loop.quit();
        watcher->deleteLater();
        future.waitForFinished();
    });
    // A finished future still reports finished() through the loop.
    watcher->setFuture(future);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
