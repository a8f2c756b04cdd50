#pragma once
// What every engine driver shares: a QThread that owns one engine run. The
// application's progress display reaches the running engine through the
// three slots (queued connections made at construction, removed at
// destruction); each does nothing while no engine exists. The engine
// pointer is guarded, so a slot on the creator's thread never meets an
// engine that the worker thread is deleting.
#include <atomic>
#include <mutex>
#include <string>

#include <QElapsedTimer>
#include <QThread>

#include "Workspace/ElementProperties.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore
class SettingsQt;
class WorkspaceDocument;

class EngineDriverQt : public QThread {
    Q_OBJECT
public:
    EngineDriverQt(WorkspaceDocument* document, SettingsQt* settings);
    ~EngineDriverQt() override;

    bool succeeded() const { return mSucceeded; }
    WorkspaceDocument* document() const { return mDocument; }
    SettingsQt* settings() const { return mSettings; }

    // The generation info of an element made by this run: every key of the
    // group in the store's order with its text, then "ElapsedTime" (whole
    // seconds), "AppId", "Date" and "Log".
    static ElementProperties generationInfo(const SettingsQt& settings, const QString& group,
                                            qint64 elapsedMilliseconds);
    // prefix + n for the first n = 1 .. 99999 whose name the document does
    // not use; prefix + "99999" when all are.
    static std::string uniqueElementName(const WorkspaceDocument& document, const std::string& prefix);

public slots:
    void terminate();
    void pause();
    void resume();

protected:
    enum class Control { Abort, Pause, Resume };
    // Acts on the engine; called with the engine lock held and only while
    // hasEngine() is true.
    virtual void controlEngine(Control control) = 0;
    // Subclasses change their engine pointer only under this lock and report
    // through hasEngine() whether it is set.
    std::mutex& engineLock() { return mEngineLock; }
    virtual bool hasEngine() const = 0;

    VeskCore::ProgressBar* progress() const;
    void setSucceeded(bool value) { mSucceeded = value; }

    WorkspaceDocument* mDocument;
    SettingsQt* mSettings;
    QElapsedTimer mTimer;

private:
    void connectProgress(bool connect);

    std::mutex mEngineLock;
    std::atomic<bool> mSucceeded{false};
};
