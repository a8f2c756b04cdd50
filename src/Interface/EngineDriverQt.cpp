#include "Interface/EngineDriverQt.h"

#include <QCoreApplication>
#include <QDateTime>
#include "Workspace/UndoCommand.h"

#include "InterfaceSettings/SettingsQt.h"
#include "Interface/ProgressBarQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

// The thread that runs a driver's run logic; nothing outside the driver sees
// it, so nothing can stop it but the run's own end.
class EngineDriverQt::Thread : public QThread {
public:
    explicit Thread(EngineDriverQt& driver) : QThread(nullptr), mDriver(driver) {}

protected:
    void run() override { mDriver.run(); }

private:
    EngineDriverQt& mDriver;
};

EngineDriverQt::EngineDriverQt(WorkspaceDocument* document, SettingsQt* settings)
    : QObject(nullptr), mDocument(document), mSettings(settings), mThread(new Thread(*this))
{
    // The worker's signals reach the creator as QThread's do: emitted on the
    // worker, delivered to each receiver on its own thread.
    connect(mThread.get(), &QThread::started, this, &EngineDriverQt::started, Qt::DirectConnection);
    connect(mThread.get(), &QThread::finished, this, &EngineDriverQt::finished, Qt::DirectConnection);
    // The results come back to the driver's thread, before finished().
    connect(this, &EngineDriverQt::resultsReady, this, &EngineDriverQt::addToWorkspace, Qt::QueuedConnection);
    connectProgress(true);
}

EngineDriverQt::~EngineDriverQt()
{
    connectProgress(false);
    stopAndWait();
}

void EngineDriverQt::stopAndWait()
{
    if (!mThread->isRunning())
        return;
    terminate();
    mThread->wait();
}

void EngineDriverQt::start(QThread::Priority priority)
{
    VESK_CHECK(!mDocument || QThread::currentThread() == mDocument->thread(), ,
               "An engine driver starts on the thread of its document.");
    if (mThread->isRunning())
        return;
    mSucceeded = false;
    mAdded = false;
    mSummary = VeskCore::RunSummary();
    mProgress = &(mDocument ? mDocument->context() : ApplicationContext::quiet()).progress();
    takeSnapshot();
    mThread->start(priority);
}

bool EngineDriverQt::wait(unsigned long milliseconds)
{
    return mThread->wait(milliseconds);
}

bool EngineDriverQt::isRunning() const
{
    return mThread->isRunning();
}

bool EngineDriverQt::isFinished() const
{
    return mThread->isFinished();
}

void EngineDriverQt::finishRun(const VeskCore::RunSummary& summary)
{
    mSummary = summary;
    if (mSucceeded)
        emit resultsReady();
}

void EngineDriverQt::addToWorkspace()
{
    if (mAdded || !succeeded() || !mDocument)
        return;
    VESK_CHECK(QThread::currentThread() == mDocument->thread(), ,
               "An engine driver adds its results on the thread of its document.");
    mAdded = true;
    // One undoable step; the push adds the elements.
    if (UndoCommand* command = makeAddCommand())
        mDocument->pushCommand(command);
}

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

ElementProperties EngineDriverQt::generationInfo(const SettingsQt& settings, const QString& group,
                                                 qint64 elapsedMilliseconds)
{
    ElementProperties info;
    const std::string category = group.toStdString();
    for (const QString& key : settings.categoryKeys(group))
        info.emplace_back(key.toStdString(), settings.getString(category, key.toStdString()));
    info.emplace_back("ElapsedTime", std::to_string(elapsedMilliseconds / 1000));
    const QString appId = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
    info.emplace_back("AppId", appId.toLocal8Bit().toStdString());
    info.emplace_back("Date",
                      QDateTime::currentDateTime().toString("h:m:s dd.MM.yyyy").toLocal8Bit().toStdString());
    info.emplace_back("Log", VeskCore::Logger::instance().getLogFilePath());
    return info;
}

std::string EngineDriverQt::uniqueElementName(const WorkspaceDocument& document, const std::string& prefix)
{
    int n = 1;
    for (; n < 99999; ++n)
        if (!document.isNameUsed(prefix + std::to_string(n)))
            break;
    return prefix + std::to_string(n);
}
