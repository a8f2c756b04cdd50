#pragma once
// What every engine driver shares: the run logic of one engine job, which a
// thread of the driver's own runs (the driver is not a thread, so stopping
// it goes only through the engine's abort flag; COLMAP's controller and
// controller-thread split).
//
// The driver lives on the thread that creates it and owns the document (the
// GUI thread, or the batch runner's thread). start() takes there a snapshot
// of what the run needs from the document, then runs run() on the worker
// thread, which never touches the document. A successful run emits
// resultsReady() from the worker; the driver's own queued connection brings
// it back to its thread, where addToWorkspace() pushes the command that adds
// the results (one undo step), before finished() reaches the creator.
//
// The application's progress display reaches the running engine through the
// three slots (queued connections made at construction, removed at
// destruction); each does nothing while no engine exists. The engine
// pointer is guarded, so a slot on the creator's thread never meets an
// engine that the worker thread is deleting.
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include "VeskCore/RunSummary.h"
#include "Workspace/ElementProperties.h"

namespace VeskCore {
class ProgressBar;
class Settings;
class BackgroundThread;
} // namespace VeskCore
class QDateTime;
class UndoCommand;
class SettingsQt;
class WorkspaceDocument;

class EngineDriverQt : public QObject {
    Q_OBJECT
public:
    EngineDriverQt(WorkspaceDocument* document, SettingsQt* settings);
    // Aborts a run that still goes on and waits for it.
    ~EngineDriverQt() override;

    // On the driver's thread (the document's): the snapshot, then the run on
    // the worker thread (at the creator's priority; the argument is kept for
    // QThread's callers). A second start while the run goes on does nothing.
    void start(QThread::Priority priority = QThread::InheritPriority);
    // As QThread::wait: true when the run has ended (or never started); the
    // run's results are then visible on the calling thread.
    bool wait(unsigned long milliseconds = ULONG_MAX);
    bool isRunning() const;
    bool isFinished() const;

    bool succeeded() const { return mSucceeded; }
    // How the run ended, with its stages' counts and times (NotRun before
    // the run has ended).
    VeskCore::RunSummary summary() const;
    WorkspaceDocument* document() const { return mDocument; }
    SettingsQt* settings() const { return mSettings; }
    // The job's thread budget (0: the process's), which the worker thread
    // takes before its run; set before start().
    void setThreads(int threads) { mThreads = threads; }
    int threads() const { return mThreads; }

    // On the driver's thread after a successful run: pushes the command that
    // adds the results, once. The queued resultsReady() connection calls it;
    // a creator without an event loop may call it after wait().
    void addToWorkspace();

    // The generation info of an element made by this run: every key of the
    // group in the store's order with its text, then "ElapsedTime" (whole
    // seconds), "AppId", "Date" and "Log".
    static ElementProperties generationInfo(const SettingsQt& settings, const QString& group,
                                            qint64 elapsedMilliseconds);
    // The "Date" of the generation info: "hh:mm:ss dd.MM.yyyy", every field
    // padded ("00:20:01 02.01.2027").
    static std::string generationDate(const QDateTime& time);
    // prefix + n for the first n = 1 .. 99999 whose name the document does
    // not use; prefix + "99999" when all are.
    static std::string uniqueElementName(const WorkspaceDocument& document, const std::string& prefix);

public slots:
    void terminate();
    void pause();
    void resume();

signals:
    void started();
    void finished();
    // From the worker thread, after a successful run.
    void resultsReady();

protected:
    enum class Control { Abort, Pause, Resume };
    // Acts on the engine; called with the engine lock held and only while
    // hasEngine() is true.
    virtual void controlEngine(Control control) = 0;
    // Subclasses change their engine pointer only under this lock and report
    // through hasEngine() whether it is set.
    std::mutex& engineLock() { return mEngineLock; }
    virtual bool hasEngine() const = 0;

    // On the driver's thread, in start(): copy from the document what run()
    // needs.
    virtual void takeSnapshot() {}
    // On the worker thread. What it throws ends the run as Failed, with
    // the exception's text as the summary's message.
    virtual void run() = 0;
    // The summary's task when the run ends by an exception.
    virtual std::string taskName() const { return "Run"; }
    // On the driver's thread: the command that adds the results (names
    // given there), or null when there is nothing to add.
    virtual UndoCommand* makeAddCommand() = 0;
    // Subclasses whose destructor deletes what run() uses call it first.
    void stopAndWait();

    // The progress display of the run (the document's context's, taken in
    // start()).
    VeskCore::ProgressBar* progress() const { return mProgress; }
    void setSucceeded(bool value) { mSucceeded = value; }
    // The last call of run(): keeps the summary and emits resultsReady()
    // when the run succeeded; run() touches its results no more after it.
    // started() and finished() come from the worker thread, as QThread's.
    void finishRun(const VeskCore::RunSummary& summary);

    WorkspaceDocument* mDocument;
    SettingsQt* mSettings;
    QElapsedTimer mTimer;

private:
    void connectProgress(bool connect);
    // The end of a run that threw: a failed summary, the progress closed.
    void failRun(const char* what);

    std::unique_ptr<VeskCore::BackgroundThread> mThread;
    VeskCore::ProgressBar* mProgress = nullptr;
    // Taken by the worker when it hands over (after its last write of the
    // results) and by the driver's thread before it reads them: the
    // hand-over does not rest on the event queue's lock alone.
    mutable std::mutex mHandOverLock;
    VeskCore::RunSummary mSummary;
    bool mAdded = false;
    int mThreads = 0;
    std::mutex mEngineLock;
    std::atomic<bool> mSucceeded{false};
};
