/*
 * Links the document's progress display to a running engine and supplies the metadata and free
 * names used for new elements. The constructor and destructor make and remove the links through
 * one helper, so both lists of signals have to stay in step. The three control slots share a
 * pattern: take the engine lock, test hasEngine(), then pass the request to the subclass through
 * controlEngine().
 */
#include "Interface/EngineDriverQt.h"

#include <QCoreApplication>
#include <QDateTime>

#include "InterfaceSettings/SettingsQt.h"
#include "Interface/ProgressBarQt.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

EngineDriverQt::EngineDriverQt(WorkspaceDocument* document, SettingsQt* settings)
    : QThread(nullptr), mDocument(document), mSettings(settings)
{
    connectProgress(true);
}

EngineDriverQt::~EngineDriverQt()
{
    connectProgress(false);
}

void EngineDriverQt::connectProgress(bool connect)
{
    // Without a display for the context nothing is linked, and the later disconnect returns here
    // as well.
    ProgressBarQt* dialog = ProgressBarQt::of(mDocument ? &mDocument->context() : nullptr);
    if (!dialog)
        return;
    if (connect) {
        // The string lookup starts at the most derived class, so terminate() resolves to the slot
        // declared here and not to QThread::terminate(), which would kill the thread.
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
    // The lock spans both the test and the call, so the engine cannot go away between them.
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

VeskCore::ProgressBar* EngineDriverQt::progress() const
{
    return &(mDocument ? mDocument->context() : ApplicationContext::quiet()).progress();
}

ElementProperties EngineDriverQt::generationInfo(const SettingsQt& settings, const QString& group,
                                                 qint64 elapsedMilliseconds)
{
    ElementProperties info;
    const std::string category = group.toStdString();
    for (const QString& key : settings.categoryKeys(group))
        info.emplace_back(key.toStdString(), settings.getString(category, key.toStdString()));
    // Integer division drops the fraction: 59999 ms is stored as "59".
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
    // If prefix1 and prefix2 are taken and prefix3 is not, the loop breaks at n = 3 and prefix3 is
    // returned.
    int n = 1;
    for (; n < 99999; ++n)
        if (!document.isNameUsed(prefix + std::to_string(n)))
            break;
    return prefix + std::to_string(n);
}
