#pragma once
// The video writer over FFmpeg: the container from the file name's extension
// ("mpeg" when it names none), its default video codec in YUV 4:2:0 with a
// group of 12 pictures, the bit rate and a minimum quantiser from the
// quality (1.0 gives 1, 0.5 gives 10, 0 gives 20; the maximum is 51).
// close() drains the encoder's delayed pictures before the trailer.
#include <cstdint>
#include <future>
#include <string>

#include "Video/AbstractVideoRecorder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

class FFmpegVideoRecorder : public AbstractVideoRecorder {
public:
    FFmpegVideoRecorder() = default;
    ~FFmpegVideoRecorder() override;
    FFmpegVideoRecorder(const FFmpegVideoRecorder&) = delete;
    FFmpegVideoRecorder& operator=(const FFmpegVideoRecorder&) = delete;

    void setBitRate(int bitsPerSecond) override { mBitRate = bitsPerSecond; }
    void setQuality(float quality) override { mQuality = quality; }
    // bitsPerPixel is not used. False (lastError() says why) when the
    // format, codec or file cannot be set up; nothing stays open then.
    bool open(int width, int height, int bitsPerPixel, int fps) override;
    // The frame is converted at once and encoded while the next one is
    // converted: a failure to encode it is reported by the next call or by
    // close().
    bool addFrame(const unsigned char* bgr) override;
    bool close() override;

    const std::string& lastError() const { return mLastError; }
    // The container and codec chosen by open ("mpeg", "mpeg1video").
    std::string formatName() const;
    std::string codecName() const;
    int minimumQuantiser() const;
    // 2 x bitRate / fps, in bits.
    int bitRateTolerance(int fps) const;

private:
    bool fail(const std::string& why);
    // Sends a frame (null: the end) and writes every packet that comes out.
    bool encode(const AVFrame* frame);
    void release();
    // Waits for the frame being encoded; its result.
    bool finishEncoding();

    AVCodecContext* mEncoder = nullptr;
    AVFormatContext* mOutput = nullptr;
    AVStream* mStream = nullptr;
    // Two pictures: one converted while the other is encoded.
    AVFrame* mFrames[2] = {nullptr, nullptr};
    AVFrame* mSource = nullptr;
    std::future<bool> mEncoding;
    AVPacket* mPacket = nullptr;
    SwsContext* mScaler = nullptr;
    int mBitRate = 400000;
    float mQuality = 1.0f;
    int mWidth = 0;
    int mHeight = 0;
    std::int64_t mNextPts = 0;
    bool mHeaderWritten = false;
    std::string mLastError;
};
