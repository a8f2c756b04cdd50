#include "Commands/ComputeThenPush.h"

#include <atomic>
#include <memory>
#include <string>

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "VeskCore/Threads/RunLoggingFailure.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/WorkspaceDocument.h"

namespace CommandSupport {

QFuture<void> computeThenPush(WorkspaceDocument& document, const QString& progressText, const char* failure,
                              std::function<void()> job, std::function<void(WorkspaceDocument&)> push)
{
    // Shown until the push, or until the document has gone.
    auto shown = std::make_shared<VeskCore::ProgressScope>(document.context().progress(), progressText.toStdString());
    auto failed = std::make_shared<std::atomic<bool>>(false);
    const std::string why = failure;
    QFuture<void> future = QtConcurrent::run([job = std::move(job), failed, why]() mutable {
        if (!VeskCore::runLoggingFailure(why.c_str(), [&] {
                job();
                return true;
            }))
            *failed = true;
        // The job lets go of what it holds before it reports finished: the
        // task itself is deleted on the pool's thread later, and an element
        // whose last reference went there could outlive what it refers to.
        job = nullptr;
    });
    auto* watcher = new QFutureWatcher<void>(&document);
    const QPointer<WorkspaceDocument> target(&document);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [watcher, target, failed, shown, push = std::move(push)] {
                         watcher->deleteLater();
                         shown->finish();
                         if (!target)
                             return;
                         if (!*failed)
                             push(*target);
                     });
    watcher->setFuture(future);
    return future;
}

} // namespace CommandSupport
