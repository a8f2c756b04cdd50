#pragma once
// Turns a video file into photographs: the decoded frames are cut into
// consecutive windows of equal length, the sharpest frame of each window is
// the window's candidate (SpectralSharpness), a candidate too similar to the
// last frame kept is dropped, and the kept frames are written as
// "<folder>/<video name up to its first dot>_frame<k>.<png|jpg>", k counting
// the files written from 0.
//
// A worker on a thread of its own (a BackgroundThread it owns):
// setParameters, start(), then on finished() (emitted on the worker) or
// after wait() read savedFrames() and summary(); abort() stops it at its
// next frame, and the destructor stops and waits. The frames are picked and written as the video is decoded,
// so at most two decoded pictures and the last kept frame are in memory. A
// run that fails (a bad or truncated clip, an unwritable folder) or is
// aborted leaves no file of its own behind and lists none.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "VeskCore/RunSummary.h"
#include "VeskCore/Threads/BackgroundThread.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace cimg_library {
template <typename T>
struct CImg;
} // namespace cimg_library

namespace VeskCore {
class ProgressBar;
}

class FFmpegFrameGrabber : public QObject {
    Q_OBJECT
public:
    using Image = cimg_library::CImg<unsigned char>;
    using ImageList = std::vector<Image>;

    // openVideo's failures.
    enum OpenError {
        CannotOpen = -2,
        NoStreamInfo = -3,
        NoVideoStream = -4,
        NoDecoder = -5,
        DecoderNotOpened = -6,
        NoPicture = -7,
        // Frame size or rate outside the limits below, or a zero rate
        // denominator: checked before anything is allocated for the stream.
        StreamOutOfLimits = -8,
    };
    static constexpr int kMaxSide = 16384;
    static constexpr double kMaxFrameRate = 1000.0;

    FFmpegFrameGrabber();
    ~FFmpegFrameGrabber() override;
    FFmpegFrameGrabber(const FFmpegFrameGrabber&) = delete;
    FFmpegFrameGrabber& operator=(const FFmpegFrameGrabber&) = delete;

    // Stored for the next run, ignored while one goes on; imageExtension
    // "png" or "jpg" decides the written format; progress may be null.
    void setParameters(const QString& videoPath, const QString& imageExtension, float wantedFps, int magImageSize,
                       int magCircleRadius, float diffThreshold, const QString& outputFolder,
                       VeskCore::ProgressBar* progress);

    // The files written by the last run, in writing order; valid after
    // finished().
    QList<QString> savedFrames() const { return mSavedFramePaths; }
    QList<QString> extractedFrames() const { return savedFrames(); }
    // How the last run ended ("Frame extraction"), with its counts.
    VeskCore::RunSummary summary() const { return mSummary; }
    // Runs the extraction with the stored parameters; false while one runs.
    bool start();
    bool isRunning() const { return mWorker.isRunning(); }
    // Until the run has ended (false after the timeout).
    bool wait() { return mWorker.wait(); }
    bool wait(std::chrono::milliseconds timeout) { return mWorker.wait(timeout); }
    // Ends a running extraction at its next frame, or the one just started;
    // any thread.
    void abort() { mAbort.store(true); }

    // Not while a run goes on (they share the decoder).
    // Opens the video and its stream (-1: the first video stream). Returns
    // the stream index, or an OpenError with lastError() saying why.
    int openVideo(const std::string& path, int streamIndex);
    const std::string& lastError() const { return mLastError; }

    // Decodes the whole first video stream into images (appended), each
    // re-framed when width and height are both non-zero: a positive value is
    // pixels, a negative one a percentage of the frame's side; the frame is
    // centred on a black canvas of that size, cropped or padded, not scaled.
    // Returns the number of images in the list, or -2 (lastError() says why):
    // the video cannot be opened, cannot be read to its end, or its frames
    // would exceed kMaxReadAllBytes.
    int readAllFrames(const std::string& path, ImageList& images, int width, int height);
    static constexpr std::uint64_t kMaxReadAllBytes = std::uint64_t(2) << 30;

    // The frame of a non-empty window with the strictly highest sharpness
    // (ties and all-zero scores keep the earlier); magImageSize 0 takes the
    // first frame; invalid values are replaced as by the validated* helpers.
    static Image pickBestFrame(const ImageList& window, int magImageSize, int magCircleRadius);
    // The candidates kept: the first, then each one that differs from the
    // last kept frame by at least threshold percent (see tooSimilar).
    ImageList removeSimilarFrames(const ImageList& candidates, float threshold);

    // Sum over a's pixels and channels of |a - b| / 255.
    static float frameDifference(const Image& a, const Image& b);
    static float firstChannelMean(const Image& image);
    // A planar copy of an interleaved RGB24 picture.
    static Image frameToImage(const AVFrame* rgbFrame, int width, int height);

    // The checked settings: a size that is not a power of two becomes 256,
    // a radius outside 0..100 becomes 20, a threshold outside 0..100 becomes
    // 5, each with a log line.
    static int validatedMagImageSize(int size);
    static int validatedCircleRadius(int radius);
    static float validatedThreshold(float threshold);
    // Whether `candidate` differs from `kept` by less than threshold percent
    // of kept's width x height (the difference summed over the channels).
    static bool tooSimilar(const Image& kept, const Image& candidate, float threshold, float* difference = nullptr,
                           float* required = nullptr);

signals:
    void finished();

private:
    void extract();
    // The run's end on the worker: a run that threw says why and keeps no
    // file.
    void endRun(const std::string& failure);
    void closeVideo();
    int failOpen(int code, const std::string& why);
    // The converter of pictures in that format to the RGB frame.
    bool ensureScaler(int format);
    bool decodeAll(const std::function<bool(const AVFrame*)>& onPicture, std::string& error);

    std::string mOpenPath;
    AVFormatContext* mFormat = nullptr;
    AVCodecContext* mDecoder = nullptr;
    const AVCodec* mCodec = nullptr;
    AVFrame* mFrame = nullptr;
    AVFrame* mRgbFrame = nullptr;
    std::uint8_t* mRgbBuffer = nullptr;
    AVDictionary* mOptions = nullptr;
    SwsContext* mScaler = nullptr;
    int mScalerFormat = -1;
    int mStream = -1;
    std::string mLastError;

    QString mVideoPath;
    QString mImageExtension;
    QString mOutputFolder;
    float mWantedFps = 0.0f;
    int mMagImageSize = 0;
    int mMagCircleRadius = 0;
    float mDiffThreshold = 0.0f;
    VeskCore::ProgressBar* mProgress = nullptr;
    QList<QString> mSavedFramePaths;
    VeskCore::RunSummary mSummary;
    std::atomic<bool> mAbort{false};
    // Last: destroyed first, so the run ends before what it uses.
    VeskCore::BackgroundThread mWorker;
};
