/*
 * Feeds a video recorder from a queue on a worker thread and sums up how the run ended. The calls
 * go in the order startRecording, start, enqueueFrames as often as needed, requestStop or
 * abortRecording, and finishRecording. The mutex guards the queue, the two stop flags and the
 * worker's failure text, while the counters are atomic. The recorder, the clips and the progress
 * display have no lock: they belong to the worker while it runs and to the caller before and
 * after, which is why the setters refuse to act during a run.
 */
#include "Video/VideoRecorderThread.h"

#include <cstdio>
#include <optional>

#include <QFile>

#include <CImg.h>
#include <OgreImage.h>

#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressScope.h"

VideoRecorderThread::VideoRecorderThread(QObject* parent) : QObject(parent) {}

VideoRecorderThread::~VideoRecorderThread() { finishRecording(); }

void VideoRecorderThread::setProgress(ProgressBarQt* progress, int totalFrames)
{
    if (isRunning())
        return;
    mProgress = progress;
    // A negative total would turn into a huge tick count when encode casts it to unsigned.
    mTotalFrames = totalFrames < 0 ? 0 : totalFrames;
}

bool VideoRecorderThread::startRecording(const std::string& fileName, const VideoOptions& options)
{
    if (isRunning())
        return false;
    {
        // The flags of an earlier run have to go before the next start, or encode would leave its
        // loop at once.
        std::unique_lock<std::mutex> lock(mMutex);
        mStopRequested = false;
        mRecordingAborted = false;
        mWorkerFailure.clear();
        mQueue.clear();
    }
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Video recording";
    mFailedFrames = 0;
    mProcessedFrames = 0;
    if (!mRecorder.open(options, fileName)) {
        VeskCore::logLine("Video recording: initialization failure ", fileName, " ", options.width, "x",
                          options.height, "x", options.bitsPerPixel, "@", options.fps, ".");
        if (!mRecorder.lastError().empty())
            VeskCore::logLine("Video recording: ", mRecorder.lastError());
        mSummary.end(VeskCore::RunSummary::Termination::InvalidInput,
                     "The video " + fileName + " cannot be written: " + mRecorder.lastError() + ".");
        mRecorder.close();
        return false;
    }
    mRecording = true;
    return true;
}

void VideoRecorderThread::setIntroFrames(const std::vector<ClipFrame>& frames)
{
    // The worker empties this vector as it writes, without the lock. A clip therefore has to be
    // set again for the next recording.
    if (!isRunning())
        mIntroFrames = frames;
}

void VideoRecorderThread::setClosingFrames(const std::vector<ClipFrame>& frames)
{
    if (!isRunning())
        mClosingFrames = frames;
}

bool VideoRecorderThread::start()
{
    if (isRunning())
        return false;
    // The display's abort button reaches the worker for the length of the
    // run, on the thread that presses it.
    QMetaObject::Connection abortButton;
    // A direct connection sets the flags at once on the emitting thread; a queued one would wait
    // for this object's event loop, which may be busy.
    if (mProgress)
        abortButton = connect(mProgress, &ProgressBarQt::aborted, this, &VideoRecorderThread::abortRecording,
                              Qt::DirectConnection);
    const bool started = mWorker.start([this] { encode(); },
                                       [this, abortButton](const std::string& failure) {
                                           disconnect(abortButton);
                                           if (!failure.empty()) {
                                               VeskCore::logLine("Video recording: the encoding stopped: ", failure);
                                               std::unique_lock<std::mutex> lock(mMutex);
                                               mWorkerFailure = failure;
                                           }
                                       },
                                       // Once the run has ended, as a QThread's.
                                       [this] { emit finished(); });
    // Without a run there is no end of run to drop the connection, so it is dropped here.
    if (!started)
        disconnect(abortButton);
    return started;
}

void VideoRecorderThread::enqueueFrames(const std::vector<Ogre::Image>& frames)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (const Ogre::Image& frame : frames)
        mQueue.emplace_back(frame);
    mWake.notify_all();
}

void VideoRecorderThread::requestStop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The queue is kept: encode goes on until it is empty and then adds the closing frames.
    mStopRequested = true;
    mWake.notify_all();
}

void VideoRecorderThread::abortRecording()
{
    VeskCore::logLine("Video recording: aborted.");
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mStopRequested = true;
        mRecordingAborted = true;
        mWake.notify_all();
    }
    // Emitted after the lock is released, because a directly connected receiver may call isAborted
    // or enqueueFrames, and the mutex is not recursive.
    emit videoRecordingAborted();
}

bool VideoRecorderThread::isAborted() const
{
    // Takes the mutex, so it must not be called with the lock held; encode reads the flag itself
    // inside its loop.
    std::unique_lock<std::mutex> lock(mMutex);
    return mRecordingAborted;
}

void VideoRecorderThread::finishRecording()
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mStopRequested = true;
        // Frames still waiting are dropped here. To have them written, call requestStop and wait
        // for the worker before this.
        mQueue.clear();
        mWake.notify_all();
    }
    // Waited for without the lock, since the worker needs the mutex to see the stop flag. From
    // here on the recorder is this thread's again.
    mWorker.wait();
    // Makes a second call harmless, such as the destructor's after an explicit finish.
    if (!mRecording)
        return;
    mRecording = false;
    // The name comes from the writer, which close destroys; asked for later it would be empty.
    const std::string fileName = mRecorder.fileName();
    const bool written = mRecorder.close();
    using Termination = VeskCore::RunSummary::Termination;
    const double seconds = mStarted == std::chrono::steady_clock::time_point{}
                               ? 0.0
                               : std::chrono::duration<double>(std::chrono::steady_clock::now() - mStarted).count();
    // Processed frames are those taken from the queue, failed ones included. Frames of the two
    // clips enter the counts only when they fail.
    mSummary.addStage("encoding", seconds).count("frames", int(mProcessedFrames)).count("failed", int(mFailedFrames));
    std::string workerFailure;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        workerFailure = mWorkerFailure;
    }
    // The first cause that applies decides the outcome: a worker failure outranks an abort, an
    // abort outranks an incomplete file, and that outranks single failed frames.
    if (!workerFailure.empty()) {
        // A worker that threw leaves a file that lacks the rest of the
        // flight: it goes.
        if (QFile::exists(QString::fromStdString(fileName)) && !QFile::remove(QString::fromStdString(fileName)))
            VeskCore::logLine("Video recording: unable to remove ", fileName, ".");
        // The sentence goes on after the reason, so "disk full." becomes "disk full; the
        // unfinished file was removed."
        if (workerFailure.back() == '.')
            workerFailure.pop_back();
        mSummary.end(Termination::Failed, "The video " + fileName + " could not be completed: " + workerFailure +
                                              "; the unfinished file was removed.");
    } else if (isAborted()) {
        if (mRemoveFileOnAbort && QFile::exists(QString::fromStdString(fileName)) &&
            !QFile::remove(QString::fromStdString(fileName)))
            VeskCore::logLine("Video recording: unable to remove ", fileName, ".");
        mSummary.end(Termination::Aborted, "Video recording aborted.");
    } else if (!written) {
        VeskCore::logLine("Video recording: ", fileName, " could not be completed: ", mRecorder.lastError());
        mSummary.end(Termination::Failed, "The video " + fileName + " could not be completed: " +
                                              mRecorder.lastError() + ".");
    } else if (mFailedFrames > 0) {
        mSummary.end(Termination::Failed, std::to_string(int(mFailedFrames)) + " of " + std::to_string(mTotalFrames) +
                                              " frames failed; the video " + fileName + " lacks them.");
    } else {
        mSummary.end(Termination::Success,
                     std::to_string(int(mProcessedFrames)) + " frames written to " + fileName + ".");
    }
}

void VideoRecorderThread::writeClip(std::vector<ClipFrame>& frames)
{
    while (!frames.empty()) {
        // A frame that cannot be converted is not written, since the buffer would still hold the
        // picture before it.
        if (!mRecorder.setFrame(frames.front()) || !mRecorder.writeFrame())
            ++mFailedFrames;
        frames.erase(frames.begin());
    }
}

void VideoRecorderThread::encode()
{
    mFailedFrames = 0;
    mProcessedFrames = 0;
    mStarted = std::chrono::steady_clock::now();
    std::optional<VeskCore::ProgressScope> progress;
    if (mProgress) {
        progress.emplace(*mProgress, "Recording video", true);
        mProgress->resetTicks(0, "Initializing");
    }
    writeClip(mIntroFrames);
    if (mProgress)
        mProgress->resetTicks(unsigned(mTotalFrames), "Recording video");

    for (;;) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mRecordingAborted)
            break;
        // The request goes out unlocked: a receiver may queue at once.
        while (mQueue.empty() && !mStopRequested) {
            lock.unlock();
            emit newFrameNeeded();
            lock.lock();
            // Looked at again under the lock, because frames or a stop may have arrived while the
            // request was out. Their notification is already past, and waiting regardless could
            // sleep for good.
            if (mQueue.empty() && !mStopRequested)
                mWake.wait(lock);
        }
        // An empty queue at this point means that a stop was requested; otherwise the loop above
        // would still be waiting.
        if (mRecordingAborted || mQueue.empty())
            break;
        // Counted before the pop: with 4 frames queued nothing is asked for, with 3 a request goes
        // out and 2 remain to bridge the time. After a stop no more are wanted.
        const bool runningLow = int(mQueue.size()) <= kLowWaterMark && !mStopRequested;
        const int processed = ++mProcessedFrames;
        // Converted straight from the queue under the lock, which saves a copy of the image. The
        // slower encoding in writeFrame runs unlocked, so the producer is held up for the
        // conversion alone.
        const bool set = mRecorder.setFrame(mQueue.front());
        mQueue.pop_front();
        lock.unlock();
        // Unlocked: the dialog's abort button calls back into abortRecording.
        if (mProgress) {
            char text[96];
            std::snprintf(text, sizeof text, "Processing %d of %d frames.", processed, mTotalFrames);
            mProgress->update(text);
        }
        if (runningLow)
            emit newFrameNeeded();
        if (!set || !mRecorder.writeFrame())
            ++mFailedFrames;
    }

    if (mFailedFrames > 0)
        VeskCore::logLine("Video recording: ", int(mFailedFrames), " of ", mTotalFrames,
                          " frames failed to process.");
    else
        VeskCore::logLine("Video recording: recording end. ", int(mProcessedFrames), " of ", mTotalFrames,
                          " frames.");
    if (mProgress)
        mProgress->resetTicks(0, "Finalizing");
    // The lock ended with the loop's last pass, so isAborted can take it. An aborted recording
    // gets no closing frames.
    if (!isAborted())
        writeClip(mClosingFrames);
}
