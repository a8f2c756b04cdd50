/*
 * Writes BGR pictures to a video file through FFmpeg. open() builds the container, encoder, two
 * pictures and scaler; addFrame() converts the caller's pixels on the calling thread and hands the
 * result to encode() on a std::async task; close() drains the encoder and writes the trailer. At
 * most one task runs at a time, and finishEncoding() is where the calling thread joins it before
 * using the encoder, packet or output again. When open() fails, fail() keeps the reason and undoes
 * what was built.
 */
#include "Video/FFmpegVideoRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include "Video/FFmpegLibraries.h"

namespace {

// Keeps the byte count in addFrame() within an int: 3 * 16384 * 16384 is 805306368.
constexpr int kMaxSide = 16384;
constexpr int kMaxFps = 1000;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

FFmpegVideoRecorder::~FFmpegVideoRecorder() { close(); }

int FFmpegVideoRecorder::minimumQuantiser() const
{
    // Each 0.05 of quality takes one step off 20, and the clamp holds the result to 1 to 20:
    // quality 0.73 gives 20 - 14 = 6, and 1.0 gives 0, raised to 1.
    return std::min(std::max(20 - int(std::floor(mQuality * 20.0f)), 1), 20);
}

int FFmpegVideoRecorder::bitRateTolerance(int fps) const
{
    // Doubling in unsigned keeps large bit rates from overflowing a signed int; 400000 at 25 fps
    // gives 32000. The test keeps a zero fps out of the division.
    return fps > 0 ? int(2u * unsigned(mBitRate) / unsigned(fps)) : 0;
}

std::string FFmpegVideoRecorder::formatName() const
{
    return mOutput && mOutput->oformat ? mOutput->oformat->name : "";
}

std::string FFmpegVideoRecorder::codecName() const
{
    return mEncoder && mEncoder->codec ? mEncoder->codec->name : "";
}

bool FFmpegVideoRecorder::fail(const std::string& why)
{
    mLastError = why;
    // Read before release() clears mOutput. An open pb means avio_open() has already created or
    // truncated the file, so an unfinished one is left to delete; an earlier failure leaves a file
    // of that name alone.
    const bool createdFile = mOutput && mOutput->pb;
    release();
    if (createdFile)
        std::remove(fileName.c_str());
    return false;
}

void FFmpegVideoRecorder::release()
{
    // The task uses the encoder, packet, pictures and output freed below, so it has to end first.
    finishEncoding();
    // Without the libraries nothing was made.
    if (!FFmpegLibraries::loaded())
        return;
    avcodec_free_context(&mEncoder);
    for (AVFrame*& frame : mFrames)
        av_frame_free(&frame);
    av_packet_free(&mPacket);
    if (mOutput) {
        if (!(mOutput->oformat->flags & AVFMT_NOFILE))
            avio_closep(&mOutput->pb);
        avformat_free_context(mOutput);
        mOutput = nullptr;
    }
    mStream = nullptr;
    sws_freeContext(mScaler);
    mScaler = nullptr;
    av_frame_free(&mSource);
    mHeaderWritten = false;
    mWidth = mHeight = 0;
}

bool FFmpegVideoRecorder::open(int width, int height, int bitsPerPixel, int fps)
{
    close();
    mLastError.clear();
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return fail("frame size " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
    if (fps <= 0 || fps > kMaxFps)
        return fail("frame rate " + std::to_string(fps) + " out of range");
    if (!FFmpegLibraries::load())
        return fail("the video libraries (FFmpeg) cannot be loaded");
    avformat_alloc_output_context2(&mOutput, nullptr, nullptr, fileName.c_str());
    if (!mOutput)
        avformat_alloc_output_context2(&mOutput, nullptr, "mpeg", fileName.c_str());
    if (!mOutput)
        return fail("no output format for " + fileName);
    const AVOutputFormat* format = mOutput->oformat;
    if (format->video_codec == AV_CODEC_ID_NONE)
        return fail(std::string("the format ") + format->name + " has no video codec");
    const AVCodec* codec = avcodec_find_encoder(format->video_codec);
    if (!codec)
        return fail(std::string("no encoder for ") + avcodec_get_name(format->video_codec));
    mStream = avformat_new_stream(mOutput, nullptr);
    if (!mStream)
        return fail("no stream");
    mStream->id = int(mOutput->nb_streams) - 1;
    mEncoder = avcodec_alloc_context3(codec);
    if (!mEncoder)
        return fail("no encoder context");
    mEncoder->codec_id = format->video_codec;
    mEncoder->codec_type = AVMEDIA_TYPE_VIDEO;
    mEncoder->bit_rate = mBitRate;
    mEncoder->bit_rate_tolerance = bitRateTolerance(fps);
    mEncoder->width = width;
    mEncoder->height = height;
    mEncoder->time_base = AVRational{1, fps};
    mEncoder->framerate = AVRational{fps, 1};
    mEncoder->gop_size = 12;
    mEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
    if (codec->pix_fmts) {
        bool yuv420 = false;
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            yuv420 = yuv420 || *f == AV_PIX_FMT_YUV420P;
        if (!yuv420)
            mEncoder->pix_fmt = codec->pix_fmts[0];
    }
    mEncoder->qmax = 51;
    mEncoder->qmin = minimumQuantiser();
    if (mEncoder->codec_id == AV_CODEC_ID_MPEG2VIDEO)
        mEncoder->max_b_frames = 2;
    if (mEncoder->codec_id == AV_CODEC_ID_MPEG1VIDEO)
        mEncoder->mb_decision = 2;
    // Has to be set before avcodec_open2(): the encoder then puts its headers in the extradata,
    // which avcodec_parameters_from_context() copies to the stream for the container to store.
    if (format->flags & AVFMT_GLOBALHEADER)
        mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    mEncoder->thread_count = 0; // as many as the machine has
    int ret = avcodec_open2(mEncoder, codec, nullptr);
    if (ret < 0)
        return fail("the encoder does not open: " + avError(ret));
    if (avcodec_parameters_from_context(mStream->codecpar, mEncoder) < 0)
        return fail("no stream parameters");
    mStream->time_base = mEncoder->time_base;

    mPacket = av_packet_alloc();
    if (!mPacket)
        return fail("out of memory");
    for (AVFrame*& frame : mFrames) {
        frame = av_frame_alloc();
        if (!frame)
            return fail("out of memory");
        frame->format = mEncoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0)
            return fail("out of memory for the picture");
    }

    if (!(format->flags & AVFMT_NOFILE)) {
        ret = avio_open(&mOutput->pb, fileName.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0)
            return fail("cannot write " + fileName + ": " + avError(ret));
    }
    ret = avformat_write_header(mOutput, nullptr);
    if (ret < 0)
        return fail("cannot write the header: " + avError(ret));
    // From here on close() drains the encoder and writes a trailer; av_write_trailer() may only
    // follow a header that was written.
    mHeaderWritten = true;
    // Bicubic, in slices on a few threads.
    mScaler = sws_alloc_context();
    // The options must be in place before sws_init_context(). A null context stops the chain at
    // its first test. hardware_concurrency() may return 0, which the clamp turns into 1 thread,
    // while 64 becomes 8.
    const bool set = mScaler && av_opt_set_int(mScaler, "srcw", width, 0) >= 0 &&
                     av_opt_set_int(mScaler, "srch", height, 0) >= 0 &&
                     av_opt_set_int(mScaler, "src_format", AV_PIX_FMT_BGR24, 0) >= 0 &&
                     av_opt_set_int(mScaler, "dstw", width, 0) >= 0 && av_opt_set_int(mScaler, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(mScaler, "dst_format", mEncoder->pix_fmt, 0) >= 0 &&
                     av_opt_set_int(mScaler, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
                     av_opt_set_int(mScaler, "threads", std::clamp(int(std::thread::hardware_concurrency()), 1, 8), 0) >= 0;
    if (!set || sws_init_context(mScaler, nullptr, nullptr) < 0)
        return fail("no colour conversion");
    mSource = av_frame_alloc();
    if (!mSource)
        return fail("out of memory");
    mWidth = width;
    mHeight = height;
    mNextPts = 0;
    return true;
}

bool FFmpegVideoRecorder::encode(const AVFrame* frame)
{
    // One picture in can give no packet or several, as the encoder may hold pictures back. Packets
    // are therefore taken until it asks for more input (EAGAIN) or is drained after the null frame
    // (EOF); both count as success.
    int ret = avcodec_send_frame(mEncoder, frame);
    if (ret < 0) {
        mLastError = "the encoder refused a frame: " + avError(ret);
        return false;
    }
    while ((ret = avcodec_receive_packet(mEncoder, mPacket)) >= 0) {
        // Every frame lasts one tick; without it a container that trusts
        // the durations (MP4's edit list) ends before the last frame.
        if (mPacket->duration <= 0)
            mPacket->duration = 1;
        // avformat_write_header() may have replaced the stream's time base, so ticks of 1 / fps
        // are converted: at 25 fps and a stream base of 1/90000, pts 3 becomes 10800. The duration
        // is scaled too, so it has to be set before this.
        av_packet_rescale_ts(mPacket, mEncoder->time_base, mStream->time_base);
        mPacket->stream_index = mStream->index;
        ret = av_interleaved_write_frame(mOutput, mPacket);
        if (ret < 0) {
            mLastError = "cannot write a frame: " + avError(ret);
            return false;
        }
    }
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
        mLastError = "the encoder failed: " + avError(ret);
        return false;
    }
    return true;
}

bool FFmpegVideoRecorder::finishEncoding()
{
    if (!mEncoding.valid())
        return true;
    // get() empties the future, so each result is reported once and a second call returns true at
    // once.
    return mEncoding.get();
}

bool FFmpegVideoRecorder::addFrame(const unsigned char* bgr)
{
    if (!mScaler || !bgr)
        return false;
    // The picture the encoder is not busy with.
    AVFrame* frame = mFrames[mNextPts % 2];
    // Picture 5 uses mFrames[1] while picture 4 may still be encoding from mFrames[0]. The encoder
    // can also keep references to older pictures; this then gives the frame a fresh buffer instead
    // of overwriting theirs.
    if (av_frame_make_writable(frame) < 0) {
        mLastError = "out of memory for the picture";
        return false;
    }
    // The caller's pixels, lent to the converter for this call.
    av_frame_unref(mSource);
    mSource->format = AV_PIX_FMT_BGR24;
    mSource->width = mWidth;
    mSource->height = mHeight;
    const int bytes = 3 * mWidth * mHeight;
    // sws_scale_frame() works on reference-counted frames, so the caller's memory is wrapped in a
    // buffer whose free callback does nothing: ownership stays with the caller.
    mSource->buf[0] = av_buffer_create(const_cast<std::uint8_t*>(bgr), bytes, [](void*, std::uint8_t*) {}, nullptr,
                                       AV_BUFFER_FLAG_READONLY);
    if (!mSource->buf[0]) {
        mLastError = "out of memory for the picture";
        return false;
    }
    mSource->data[0] = const_cast<std::uint8_t*>(bgr);
    mSource->linesize[0] = 3 * mWidth;
    const int converted = sws_scale_frame(mScaler, frame, mSource);
    av_frame_unref(mSource);
    if (converted < 0) {
        mLastError = "the colour conversion failed: " + avError(converted);
        return false;
    }
    frame->pts = mNextPts++;
    // Encoded beside the conversion of the next frame.
    const bool previous = finishEncoding();
    // Started only after the previous task has ended, since tasks share mEncoder, mPacket and
    // mOutput. This picture is queued even when the previous one failed.
    mEncoding = std::async(std::launch::async, [this, frame] { return encode(frame); });
    return previous;
}

bool FFmpegVideoRecorder::close()
{
    if (!mOutput)
        return true;
    bool ok = finishEncoding();
    // encode() stands before ok in the &&, so the drain runs even after an earlier failure.
    if (mHeaderWritten) {
        // The encoder's delayed pictures go in before the trailer.
        ok = encode(nullptr) && ok;
        const int ret = av_write_trailer(mOutput);
        if (ret < 0) {
            mLastError = "cannot write the trailer: " + avError(ret);
            ok = false;
        }
    }
    if (!(mOutput->oformat->flags & AVFMT_NOFILE) && mOutput->pb) {
        // Writes are buffered, so a full disk may show only once they are flushed. The error is
        // read before the close frees pb.
        avio_flush(mOutput->pb);
        if (mOutput->pb->error < 0) {
            mLastError = "cannot write " + fileName + ": " + avError(mOutput->pb->error);
            ok = false;
        }
        if (avio_closep(&mOutput->pb) < 0) {
            mLastError = "cannot close " + fileName;
            ok = false;
        }
    }
    release();
    return ok;
}
