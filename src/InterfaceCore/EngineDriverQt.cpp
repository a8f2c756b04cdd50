/*
 * Runs an engine on a background thread and brings its results into the document as one undo step.
 * start() takes a snapshot on the document's thread, then the worker calls run(). finishRun()
 * stores the summary and, on success, emits a queued signal that makes addToWorkspace() run on the
 * driver's thread. mHandOverLock guards the summary passed between the threads, while mEngineLock
 * keeps abort, pause and resume from acting on the engine at the same time.
 */
#include "InterfaceCore/EngineDriverQt.h"

#include <exception>

#include <QCoreApplication>
#include <QDateTime>
#include "Workspace/UndoCommand.h"

#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Threads/BackgroundThread.h"

#include <chrono>
#include <climits>
#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

EngineDriverQt::EngineDriverQt(WorkspaceDocument* document, SettingsQt* settings)
    : QObject(nullptr), mDocument(document), mSettings(settings), mThread(new VeskCore::BackgroundThread)
{
    // The results come back to the driver's thread, before finished().
    connect(this, &EngineDriverQt::resultsReady, this, &EngineDriverQt::addToWorkspace, Qt::QueuedConnection);
    connectProgress(true);
}

// The worker's functions hold this object's pointer, so the thread must have ended before the
// members go.
EngineDriverQt::~EngineDriverQt()
{
    connectProgress(false);
    stopAndWait();
}

// Asks the engine to abort, then blocks the caller until the worker has ended.
void EngineDriverQt::stopAndWait()
{
    if (!mThread->isRunning())
        return;
    terminate();
    mThread->wait();
}

// Does nothing while a run is under way. The priority is ignored.
void EngineDriverQt::start(QThread::Priority)
{
    VESK_CHECK(!mDocument || QThread::currentThread() == mDocument->thread(), ,
               "An engine driver starts on the thread of its document.");
    if (mThread->isRunning())
        return;
    // Cleared before the worker starts, so that a second run does not inherit the first one's
    // success and can add its own results.
    mSucceeded = false;
    mAdded = false;
    {
        std::lock_guard<std::mutex> lock(mHandOverLock);
        mSummary = VeskCore::RunSummary();
    }
    // A driver without a document reports to the quiet context's progress.
    mProgress = &(mDocument ? mDocument->context() : ApplicationContext::quiet()).progress();
    // Taken before the thread starts, while the document's own thread is still the one reading it.
    takeSnapshot();
    mThread->start(
        [this] {
            // The run's OpenMP regions and pools keep to the job's budget.
            VeskCore::Threads::applyToThisThread(mThreads);
            emit started();
            // Nothing thrown by the run leaves this thread: it ends the run
            // as a failure, which its creator shows like any other.
            try {
                run();
            } catch (const std::exception& e) {
                failRun(e.what());
            } catch (...) {
                failRun("unknown error");
            }
        },
        {},
        // As QThread's: emitted on the worker once the run has ended,
        // delivered to each receiver on its own thread.
        [this] { emit finished(); });
}

// ULONG_MAX, as with QThread, means waiting without a limit.
bool EngineDriverQt::wait(unsigned long milliseconds)
{
    return milliseconds == ULONG_MAX ? mThread->wait() : mThread->wait(std::chrono::milliseconds(milliseconds));
}

bool EngineDriverQt::isRunning() const
{
    return mThread->isRunning();
}

bool EngineDriverQt::isFinished() const
{
    return mThread->isFinished();
}

// The summary is stored before the signal, so a receiver finds it in place. A failed run leaves
// its summary but emits no results.
void EngineDriverQt::finishRun(const VeskCore::RunSummary& summary)
{
    {
        std::lock_guard<std::mutex> lock(mHandOverLock);
        mSummary = summary;
    }
    if (mSucceeded)
        emit resultsReady();
}

// Called on the worker from the catch blocks of start(). Success is cleared first, which keeps
// finishRun() from handing over partial results.
void EngineDriverQt::failRun(const char* what)
{
    mSucceeded = false;
    VeskCore::RunSummary summary;
    summary.task = taskName();
    summary.end(VeskCore::RunSummary::Termination::Failed, std::string("stopped by an error: ") + what);
    // 2500 ms become 2.5 seconds; a run that threw before starting its timer reports 0.
    summary.seconds = mTimer.isValid() ? mTimer.elapsed() / 1000.0 : 0.0;
    VeskCore::logLine(summary.task, " failed: ", what);
    // The run's progress scope closed its display as the throw left it.
    finishRun(summary);
}

VeskCore::RunSummary EngineDriverQt::summary() const
{
    std::lock_guard<std::mutex> lock(mHandOverLock);
    return mSummary;
}

void EngineDriverQt::addToWorkspace()
{
    // mAdded makes repeated calls harmless: one run's results are pushed once, whether by the
    // signal or by a direct call.
    if (mAdded || !succeeded() || !mDocument)
        return;
    VESK_CHECK(QThread::currentThread() == mDocument->thread(), ,
               "An engine driver adds its results on the thread of its document.");
    mAdded = true;
    {
        // What the worker wrote before it handed over is seen from here on.
        std::lock_guard<std::mutex> lock(mHandOverLock);
    }
    // One undoable step; the push adds the elements.
    if (UndoCommand* command = makeAddCommand())
        mDocument->pushCommand(command);
}

// The parameter hides QObject::connect, hence the qualified calls. Queued connections make the
// slots run on the driver's thread, and without a progress dialog there is nothing to connect.
void EngineDriverQt::connectProgress(bool connect)
{
    ProgressBarQt* dialog = ProgressBarQt::of(mDocument ? &mDocument->context() : nullptr);
    if (!dialog)
        return;
    if (connect) {
        QObject::connect(dialog, SIGNAL(aborted()), this, SLOT(terminate()), Qt::QueuedConnection);
        QObject::connect(dialog, SIGNAL(paused()), this, SLOT(pause()), Qt::QueuedConnection);
        QObject::connect(dialog, SIGNAL(resumed()), this, SLOT(resume()), Qt::QueuedConnection);
    } else {
        QObject::disconnect(dialog, SIGNAL(aborted()), this, SLOT(terminate()));
        QObject::disconnect(dialog, SIGNAL(paused()), this, SLOT(pause()));
        QObject::disconnect(dialog, SIGNAL(resumed()), this, SLOT(resume()));
    }
}

// The lock is held across the test and the call, so the engine that was found is the one aborted.
// Clearing mSucceeded keeps an aborted run's results out of the document.
void EngineDriverQt::terminate()
{
    std::lock_guard<std::mutex> lock(mEngineLock);
    if (!hasEngine())
        return;
    controlEngine(Control::Abort);
    mSucceeded = false;
}

void EngineDriverQt::pause()
{
    std::lock_guard<std::mutex> lock(mEngineLock);
    if (hasEngine())
        controlEngine(Control::Pause);
}

void EngineDriverQt::resume()
{
    std::lock_guard<std::mutex> lock(mEngineLock);
    if (hasEngine())
        controlEngine(Control::Resume);
}

// Lists the group's settings first, then the facts of this run.
ElementProperties EngineDriverQt::generationInfo(const SettingsQt& settings, const QString& group,
                                                 qint64 elapsedMilliseconds)
{
    ElementProperties info;
    const std::string category = group.toStdString();
    for (const QString& key : settings.categoryKeys(group))
        info.emplace_back(key.toStdString(), settings.getString(category, key.toStdString()));
    // Whole seconds, cut off: 2999 ms is written as 2.
    info.emplace_back("ElapsedTime", std::to_string(elapsedMilliseconds / 1000));
    const QString appId = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
    info.emplace_back("AppId", appId.toLocal8Bit().toStdString());
    info.emplace_back("Date", generationDate(QDateTime::currentDateTime()));
    info.emplace_back("Log", VeskCore::Logger::instance().getLogFilePath());
    return info;
}

// Hours run from 00 to 23, as the format has no AM/PM part.
std::string EngineDriverQt::generationDate(const QDateTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss dd.MM.yyyy")).toStdString();
}

// Picks the lowest free number: with prefix1 and prefix2 in use the result is prefix3. The name is
// not reserved, so it is free only until another element takes it.
std::string EngineDriverQt::uniqueElementName(const WorkspaceDocument& document, const std::string& prefix)
{
    int n = 1;
    for (; n < 99999; ++n)
        if (!document.isNameUsed(prefix + std::to_string(n)))
            break;
    return prefix + std::to_string(n);
}
