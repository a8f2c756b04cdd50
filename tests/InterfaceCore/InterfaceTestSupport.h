#pragma once
// Shared pieces of the driver and batch tests: the Qt application of the
// test program, temporary folders, recording of log lines and progress.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"

class SettingsQt;
class WorkspaceDocument;

namespace InterfaceTest {

// Creates the program's QApplication once (offscreen unless a platform is set).
void ensureApplication();

// The presets folder the program ships (presets/ of the source tree).
QString shippedPresets();

// Writes a file of one byte at the path.
void touch(const QString& path);

// Copies a photo of tests/data/exif to the path and tags it with exiftool
// (arguments such as "-Make=Vesk", "-FocalPlaneResolutionUnit#=4"); false
// when the copy or exiftool fails.
bool taggedPhoto(const char* fixture, const QString& path, const QStringList& tags = {});

// Every log line written while it exists.
class LogRecorder : public VeskCore::LogListener {
public:
    LogRecorder();
    ~LogRecorder() override;
    void write(const char* text) override;
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;

private:
    mutable std::mutex mMutex;
    std::string mCurrent;
    std::vector<std::string> mLines;
};

// Records the progress calls as "start:title", "ticks:text", "global:text",
// "finish".
class ProgressRecorder : public VeskCore::ProgressBar {
public:
    void start(const char* title, bool, bool) override { add(std::string("start:") + title); }
    void finish() override { add("finish"); }
    void resetTicks(unsigned int, const char* text) override { add(std::string("ticks:") + text); }
    void resetGlobalTicks(unsigned int, const char* text) override { add(std::string("global:") + text); }
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    std::vector<std::string> calls() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(call);
    }
    mutable std::mutex mMutex;
    std::vector<std::string> mCalls;
};

// Records the calls like ProgressRecorder and holds the worker at the first
// progress update of the engine until the test lets it go.
class GateProgress : public ProgressRecorder {
public:
    void update(const char* text) override { gate(std::string("update:") + text); }
    void updateGlobal(const char* text) override { gate(std::string("updateGlobal:") + text); }

    // False when the engine reported no update in time.
    bool waitUntilReached(std::chrono::seconds limit);
    // Whether the worker waits at the gate (or went through it).
    bool reached() const;
    void release();
    std::string firstUpdate() const;

private:
    void gate(const std::string& call);

    mutable std::mutex mGateMutex;
    std::condition_variable mCondition;
    bool mReached = false;
    bool mReleased = false;
    std::string mFirst;
};

// The rendered object ring's project from the scene's truth, into the
// document: its 24 true cameras (or the first cameraCount, neighbouring
// views) and a sparse cloud of surface points that three of them see (the
// cloud's box is the object's, widened by a tenth); with truthElements also
// a mesh of the object's true surface and a dense cloud of its vertices,
// both with camera visibility.
void buildRingProject(WorkspaceDocument& document, const SettingsQt& settings, bool truthElements,
                      std::size_t cameraCount = 24);

// What a project file holds, as "oriented/cameras sparse dense meshes
// textured" ("20+" for at least 20 oriented), or "unreadable".
std::string projectSummary(const QString& path);

// A local HTTP server on 127.0.0.1 that answers every request with the
// canned response (none: it reads the request and stays silent), or with
// the response routed to the request's path. It keeps the last request's
// body and headers, the paths asked for, and counts the requests.
class HttpStub : public QObject {
public:
    explicit HttpStub(QByteArray response);
    std::string url() const;
    // "http://127.0.0.1:<port>" followed by the path.
    std::string urlOf(const std::string& path) const;
    void setResponse(const QByteArray& response) { mResponse = response; }
    void setRoute(const QByteArray& path, const QByteArray& response) { mRoutes[path] = response; }
    QList<QByteArray> paths() const { return mPaths; }
    QByteArray body() const { return mBody; }
    QByteArray headers() const { return mHeaders; }
    // Every request received, its head and body as sent.
    QList<QByteArray> requestLog() const { return mLog; }
    int requests() const { return mRequests; }

private:
    QTcpServer mServer;
    QByteArray mResponse;
    QMap<QByteArray, QByteArray> mRoutes;
    QList<QByteArray> mPaths;
    QByteArray mBody;
    QByteArray mHeaders;
    QList<QByteArray> mLog;
    int mRequests = 0;
};

// An HTTP 200 response with the body.
QByteArray httpOk(const QByteArray& body);

// An installer launcher for UpdateManager::setLauncher that records the
// programs it starts and, as a started installer does, removes their folders
// when it goes (the manager keeps a started installer's folder).
class RecordingLauncher {
public:
    RecordingLauncher() = default;
    RecordingLauncher(const RecordingLauncher&) = delete;
    RecordingLauncher& operator=(const RecordingLauncher&) = delete;
    ~RecordingLauncher();
    std::function<bool(const QString&)> launcher();
    QStringList started;
};

// Writes a settings XML file with the entries of the "Batch" category.
void writeBatchXml(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries);

// The first count photographs (by name) of the folder images copied into
// root/folder; its absolute path, or empty when a copy failed.
QString copyFirstPhotos(const QString& images, const QString& root, const QString& folder, int count);

} // namespace InterfaceTest
