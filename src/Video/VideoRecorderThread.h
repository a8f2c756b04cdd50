#pragma once
// The worker that encodes a recording: the GUI thread queues rendered frames
// (enqueueFrames), the worker writes the intro frames, the queued frames and
// the closing frames, and asks for more (newFrameNeeded, emitted on the
// worker: connect it queued) whenever 3 or fewer are left. requestStop ends
// the recording once the queue is empty; abortRecording after the current
// frame. finishRecording waits for the worker, finishes the file and, after
// an abort, deletes it; summary() then tells how the recording ended.
#include <chrono>
#include <list>
#include <string>
#include <vector>

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "VeskCore/RunSummary.h"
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

class VideoRecorderThread : public QThread {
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
    void setIntroFrames(const std::vector<ClipFrame>& frames);
    void setClosingFrames(const std::vector<ClipFrame>& frames);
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

public slots:
    void abortRecording();

protected:
    void run() override;

private:
    void writeClip(std::vector<ClipFrame>& frames);

    ProgressBarQt* mProgress = nullptr;
    int mTotalFrames = 0;
    VideoRecorder mRecorder;
    std::list<Ogre::Image> mQueue;
    std::vector<ClipFrame> mIntroFrames;
    std::vector<ClipFrame> mClosingFrames;
    mutable QMutex mMutex;
    QWaitCondition mWake;
    int mFailedFrames = 0;
    int mProcessedFrames = 0;
    bool mStopRequested = false;
    bool mRecordingAborted = false;
    bool mRemoveFileOnAbort = true;
    bool mRecording = false;
    VeskCore::RunSummary mSummary;
    // When run began: the encoding stage's time.
    std::chrono::steady_clock::time_point mStarted{};
};
