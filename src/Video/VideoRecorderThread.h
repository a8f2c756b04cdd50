#pragma once
// The worker that encodes a recording, on a thread of its own (a
// BackgroundThread it owns): the GUI thread queues rendered frames
// (enqueueFrames), the worker writes the intro frames, the queued frames and
// the closing frames, and asks for more (newFrameNeeded, emitted on the
// worker: connect it queued) whenever 3 or fewer are left. requestStop ends
// the recording once the queue is empty; abortRecording after the current
// frame. finished() is emitted on the worker when it is done. finishRecording
// waits for the worker, finishes the file and, after an abort or a failure
// of the worker, deletes it; summary() then tells how the recording ended
// and why.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "VeskCore/RunSummary.h"
#include "VeskCore/Threads/BackgroundThread.h"
#include "Video/VideoOptions.h"
#include "Video/VideoRecorder.h"

class ProgressBarQt;
namespace Ogre {
class Image;
}
namespace cimg_library {
template <typename T>
struct CImg;
} // namespace cimg_library

class VideoRecorderThread : public QObject {
    Q_OBJECT
public:
    using ClipFrame = cimg_library::CImg<unsigned char>;
    static constexpr int kLowWaterMark = 3;

    explicit VideoRecorderThread(QObject* parent = nullptr);
    // Finishes the recording first.
    ~VideoRecorderThread() override;

    // Ignored while the worker runs; a negative total becomes 0.
    void setProgress(ProgressBarQt* progress, int totalFrames);
    // False while the worker runs or when the writer does not open (logged).
    bool startRecording(const std::string& fileName, const VideoOptions& options);
    // Ignored while the worker runs.
    void setIntroFrames(const std::vector<ClipFrame>& frames);
    void setClosingFrames(const std::vector<ClipFrame>& frames);
    // Starts the worker on the opened recording; false while it runs.
    bool start();
    bool isRunning() const { return mWorker.isRunning(); }
    // Until the worker has ended (false after the timeout).
    bool wait() { return mWorker.wait(); }
    bool wait(std::chrono::milliseconds timeout) { return mWorker.wait(timeout); }
    void enqueueFrames(const std::vector<Ogre::Image>& frames);
    void requestStop();
    void finishRecording();

    bool isAborted() const;
    void setRemoveFileOnAbort(bool remove) { mRemoveFileOnAbort = remove; }
    int failedFrames() const { return mFailedFrames; }
    int processedFrames() const { return mProcessedFrames; }
    // Filled by finishRecording ("Video recording").
    VeskCore::RunSummary summary() const { return mSummary; }

signals:
    void newFrameNeeded();
    void videoRecordingAborted();
    void finished();

public slots:
    void abortRecording();

private:
    void encode();
    void writeClip(std::vector<ClipFrame>& frames);

    ProgressBarQt* mProgress = nullptr;
    int mTotalFrames = 0;
    VideoRecorder mRecorder;
    std::list<Ogre::Image> mQueue;
    std::vector<ClipFrame> mIntroFrames;
    std::vector<ClipFrame> mClosingFrames;
    // Standard primitives: the thread sanitizer sees them.
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::atomic<int> mFailedFrames{0};
    std::atomic<int> mProcessedFrames{0};
    bool mStopRequested = false;
    bool mRecordingAborted = false;
    bool mRemoveFileOnAbort = true;
    bool mRecording = false;
    // Why the worker stopped when it threw (under mMutex).
    std::string mWorkerFailure;
    VeskCore::RunSummary mSummary;
    // When the worker began: the encoding stage's time.
    std::chrono::steady_clock::time_point mStarted{};
    // Last: destroyed first, so the worker ends before what it uses.
    VeskCore::BackgroundThread mWorker;
};
