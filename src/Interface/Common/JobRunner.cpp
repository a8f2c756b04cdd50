/*
 * Runs a job's body off the GUI thread and ties the progress display to it for the length of the
 * run. Both ways of running build a RunningJob: the waiting one keeps it on the stack, the other
 * shares it between the worker's task and the handler of the finished signal. The edit and failure
 * helpers then act on the result once the run is over.
 */
#include "Interface/Common/JobRunner.h"

#include <optional>
#include <vector>

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressScope.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// One run: the display shown (unless the caller shows it) and the job's
// control, Abort, Pause and Resume connected to it, for as long as the run
// lives.
class RunningJob {
public:
    RunningJob(ApplicationContext& context, const QString& title, bool abortable, bool withStages, bool shown)
        : mControl(context.progress())
    {
        if (shown)
            mScope.emplace(context.progress(), title.toStdString(), abortable, withStages);
        // The handlers hold this object's address, so it must stay in place and disconnect before
        // it goes. Direct connections run them within the button's signal, with no call left
        // waiting in an event queue.
        if (ProgressBarQt* progress = ProgressBarQt::of(&context))
            mButtons = {QObject::connect(progress, &ProgressBarQt::aborted, progress, [this] { mControl.cancel(); },
                                         Qt::DirectConnection),
                        QObject::connect(
                            progress, &ProgressBarQt::paused, progress, [this] { mControl.setPaused(true); },
                            Qt::DirectConnection),
                        QObject::connect(
                            progress, &ProgressBarQt::resumed, progress, [this] { mControl.setPaused(false); },
                            Qt::DirectConnection)};
    }
    // A waiting run ends here without a call of finish(), so the buttons are disconnected here as
    // well.
    ~RunningJob() { disconnect(); }

    VeskCore::JobControl& control() { return mControl; }
    void finish()
    {
        // The buttons go first, so that a late Abort no longer reaches the control of a job that
        // is done.
        disconnect();
        if (mScope)
            mScope->finish();
    }

private:
    void disconnect()
    {
        // This runs a second time after finish(); disconnecting a connection already gone only
        // returns false.
        for (const QMetaObject::Connection& c : mButtons)
            QObject::disconnect(c);
    }

    std::optional<VeskCore::ProgressScope> mScope;
    VeskCore::JobControl mControl;
    std::vector<QMetaObject::Connection> mButtons;
};

} // namespace

JobRunner::JobRunner(const InterfaceServices& services, const QString& title) : mServices(services), mTitle(title) {}

void JobRunner::runWaiting(const std::function<void(VeskCore::JobControl&)>& body) const
{
    RunningJob running(mServices.context(), mTitle, mAbortable, mWithStages, !mInCallersProgress);
    // The body catches what the work throws: the wait itself cannot fail.
    (void)waitForJob([&body, &running] { body(running.control()); }, mTakingInput);
}

void JobRunner::runAsync(QObject* receiver, std::function<void(VeskCore::JobControl&)> body,
                         std::function<void()> delivered) const
{
    auto running = std::make_shared<RunningJob>(mServices.context(), mTitle, mAbortable, mWithStages,
                                                !mInCallersProgress);
    QFuture<void> future = QtConcurrent::run([running, body = std::move(body)]() mutable {
        body(running->control());
        // What the work holds goes before the run reports finished: the
        // task itself is deleted on the pool's thread later, and an element
        // whose last reference went there could outlive what it refers to.
        body = nullptr;
    });
    // As the receiver's child, the watcher goes with it, and the handler then never runs; the
    // worker is not stopped by that. With a null receiver the handler still finishes the run but
    // delivers nothing.
    auto* watcher = new QFutureWatcher<void>(receiver);
    const QPointer<QObject> target(receiver);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                     [watcher, target, running, delivered = std::move(delivered)] {
                         watcher->deleteLater();
                         running->finish();
                         if (target)
                             delivered();
                     });
    // Set after the connection is made, so the finish of a very short job is not missed.
    watcher->setFuture(future);
}

void JobRunner::pushEdit(EditResult& result, const QString& failureText) const
{
    if (reportFailure(result, failureText))
        return;
    // A success may still hold a null command, which means nothing to do. release() gives up
    // ownership, so the document takes the command over.
    if (result.value && *result.value)
        mServices.workspaceDocument().pushCommand(result.value->release());
}

bool JobRunner::reportFailure(const VeskCore::JobResultBase& result, const QString& failureText,
                              QWidget* parent) const
{
    if (result.succeeded())
        return false;
    // The two-argument arg() fills both places in one pass, so a "%2" within the failure text
    // stays as it is.
    if (!result.cancelled())
        mServices.showErrorMessageBox(
            QStringLiteral("%1: %2").arg(failureText, QString::fromStdString(result.summary.message)), parent);
    return true;
}
