/*
 * Turns a video into still images. start() hands extract() to a worker, which opens the file,
 * feeds each decoded picture to a scorer, takes one picture per window, drops it if too like the
 * last one kept, and encodes the rest on further threads. readAllFrames() is the direct way: it
 * uses the same openVideo() and decodeAll() but converts every picture into a list in memory. Both
 * work on one set of decoder members, so they cannot overlap, and openVideo() must succeed before
 * decodeAll() or ensureScaler() is called. closeVideo() puts these members back to empty, and the
 * outcome is left in mSummary or mLastError.
 */
#include "Video/FFmpegFrameGrabber.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>

#include <CImg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include "Video/FFmpegLibraries.h"

#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"
#include "Video/SharpestFramePicker.h"
#include "Video/SpectralSharpness.h"
#include "Workspace/ToEnginePath.h"

namespace {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// The result owns its bytes, so a caller that takes constData() from it must use the pointer
// within the same full expression, or keep the array in a variable. The context string has to
// match the one in the translation files, otherwise the text comes back untranslated.
QByteArray translated(const char* text) { return QCoreApplication::translate("FFmpegFrameGrabber", text).toUtf8(); }

// Writes the planar frame as an opaque image, its format by the suffix.
bool saveImage(const FFmpegFrameGrabber::Image& frame, const QString& path, const char* format)
{
    // RGB32 takes four bytes a pixel, and qRgb fills the unused one with 255. The image is null
    // when its memory cannot be had, and writing to its lines would then fail.
    QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // The frame stores its channels as three whole planes, one after the other, so a pixel has the
    // same index y * width + x in each of them.
    const unsigned char* r = frame.data(0, 0, 0, 0);
    const unsigned char* g = frame.data(0, 0, 0, 1);
    const unsigned char* b = frame.data(0, 0, 0, 2);
    for (int y = 0; y < frame.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t row = std::size_t(y) * frame.width();
        for (int x = 0; x < frame.width(); ++x)
            line[x] = qRgb(r[row + x], g[row + x], b[row + x]);
    }
    // The format is passed explicitly, so the encoder does not depend on what the temporary file
    // is called.
    return image.save(path, format);
}

} // namespace

FFmpegFrameGrabber::FFmpegFrameGrabber() : QObject(nullptr) {}

FFmpegFrameGrabber::~FFmpegFrameGrabber()
{
    // The order matters: the worker uses the decoder members until it ends, so it is told to stop
    // and waited for before they are freed.
    abort();
    wait();
    closeVideo();
}

void FFmpegFrameGrabber::setParameters(const QString& videoPath, const QString& imageExtension, float wantedFps,
                                       int magImageSize, int magCircleRadius, float diffThreshold,
                                       const QString& outputFolder, VeskCore::ProgressBar* progress)
{
    // A running extract() reads these members without a lock, so a call during a run changes
    // nothing. The progress object is kept as a plain pointer and has to live as long as the run
    // does.
    if (isRunning())
        return;
    mVideoPath = videoPath;
    mImageExtension = imageExtension;
    mWantedFps = wantedFps;
    mMagImageSize = magImageSize;
    mMagCircleRadius = magCircleRadius;
    mDiffThreshold = diffThreshold;
    mOutputFolder = outputFolder;
    mProgress = progress;
}

void FFmpegFrameGrabber::closeVideo()
{
    // Without the libraries nothing was opened.
    if (FFmpegLibraries::loaded()) {
        // The RGB frame only points into this buffer and holds no reference to it, so freeing the
        // frame would not free the buffer. These calls also set their pointers to null, which lets
        // closeVideo() be called repeatedly and on a half-opened video.
        av_freep(&mRgbBuffer);
        av_frame_free(&mFrame);
        av_frame_free(&mRgbFrame);
        avcodec_free_context(&mDecoder);
        if (mFormat)
            avformat_close_input(&mFormat);
        sws_freeContext(mScaler);
        av_dict_free(&mOptions);
    }
    // sws_freeContext leaves the pointer as it was, unlike the calls above, so it is cleared by
    // hand. The format goes with it, and the next video builds a scaler of its own.
    mScaler = nullptr;
    mScalerFormat = -1;
    mCodec = nullptr;
    mStream = -1;
}

// Builds one sentence from the path and the reason, such as "The video a.mp4 has no video
// stream.", then releases whatever openVideo() had acquired so far. The code is handed back so
// that each check can fail in a single return statement.
int FFmpegFrameGrabber::failOpen(int code, const std::string& why)
{
    mLastError = "The video " + mOpenPath + " " + why;
    closeVideo();
    return code;
}

// Returns the index of the opened stream, or the code given to failOpen(); callers take a negative
// result as failure. With streamIndex -1 the first video stream is used, and any other index must
// name a video stream itself.
int FFmpegFrameGrabber::openVideo(const std::string& path, int streamIndex)
{
    // A video still open from an earlier call is released first, since the pointers below are
    // about to be overwritten.
    closeVideo();
    mOpenPath = path;
    mLastError.clear();
    if (!FFmpegLibraries::load())
        return failOpen(CannotOpen, "cannot be opened: the video libraries (FFmpeg) cannot be loaded.");
    int ret = avformat_open_input(&mFormat, path.c_str(), nullptr, nullptr);
    if (ret < 0)
        return failOpen(CannotOpen, "cannot be opened: " + avError(ret) + ".");
    ret = avformat_find_stream_info(mFormat, nullptr);
    if (ret < 0)
        return failOpen(NoStreamInfo, "has no readable stream information: " + avError(ret) + ".");
    const int count = int(mFormat->nb_streams);
    if (streamIndex == -1) {
        // The loop ends as soon as streamIndex is no longer negative, so with audio at 0 and video
        // at 1 and 2 it settles on 1. Without a video stream it stays -1 and the next check
        // refuses the file.
        for (int i = 0; i < count && streamIndex < 0; ++i)
            if (mFormat->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                streamIndex = i;
    }
    if (streamIndex < 0 || streamIndex >= count ||
        mFormat->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return failOpen(NoVideoStream, "has no video stream.");

    // The stream's figures are the file's word: check them before anything
    // is sized by them.
    const AVStream* stream = mFormat->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    const int width = parameters->width, height = parameters->height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return failOpen(StreamOutOfLimits, "has a frame size of " + std::to_string(width) + " x " +
                                               std::to_string(height) + " (at most " + std::to_string(kMaxSide) +
                                               " pixels a side).");
    // The denominator is tested before av_q2d divides by it. extract() later divides by it too and
    // relies on this check.
    const AVRational rate = stream->r_frame_rate;
    if (rate.den == 0) {
        VeskCore::logLine("FFmpegFrameGrabber: Codec framerate denominator is 0!");
        VeskCore::logLine("FFmpegFrameGrabber: Codec id is: ", int(parameters->codec_id));
        return failOpen(StreamOutOfLimits, "has no frame rate (its denominator is 0).");
    }
    if (rate.num <= 0 || rate.den < 0 || av_q2d(rate) > kMaxFrameRate)
        return failOpen(StreamOutOfLimits, "has a frame rate of " + std::to_string(rate.num) + "/" +
                                               std::to_string(rate.den) + " (at most " +
                                               std::to_string(int(kMaxFrameRate)) + " frames a second).");

    mCodec = avcodec_find_decoder(parameters->codec_id);
    if (!mCodec)
        return failOpen(NoDecoder, std::string("uses a codec without decoder (") +
                                       avcodec_get_name(parameters->codec_id) + ").");
    mDecoder = avcodec_alloc_context3(mCodec);
    if (!mDecoder || avcodec_parameters_to_context(mDecoder, parameters) < 0)
        return failOpen(DecoderNotOpened, "cannot be decoded (no decoder context).");
    // Has to be set before avcodec_open2, which is where the decoder creates its threads.
    mDecoder->thread_count = 0; // as many as the machine has
    ret = avcodec_open2(mDecoder, mCodec, &mOptions);
    if (ret < 0)
        return failOpen(DecoderNotOpened, "cannot be decoded: " + avError(ret) + ".");
    mFrame = av_frame_alloc();
    mRgbFrame = av_frame_alloc();
    // Alignment 1 means rows without padding: a 1920 x 1080 picture takes 1920 * 1080 * 3 =
    // 6,220,800 bytes.
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_RGB24, width, height, 1);
    if (!mFrame || !mRgbFrame || bytes <= 0 || !(mRgbBuffer = static_cast<std::uint8_t*>(av_malloc(bytes))))
        return failOpen(NoPicture, "needs more memory for its pictures than there is.");
    av_image_fill_arrays(mRgbFrame->data, mRgbFrame->linesize, mRgbBuffer, AV_PIX_FMT_RGB24, width, height, 1);
    // av_image_fill_arrays sets only the data pointers and line sizes. The size is entered by hand
    // because decodeAll(), ensureScaler() and both callers read the video's dimensions from this
    // frame.
    mRgbFrame->width = width;
    mRgbFrame->height = height;
    mRgbFrame->format = AV_PIX_FMT_RGB24;
    mStream = streamIndex;
    return streamIndex;
}

// Decodes the chosen stream to its end and shows every picture to onPicture in the decoder's
// output order. False with a filled error means a failure; when onPicture returns false the result
// is false too, but error holds only what the callback itself wrote there. So a caller that stops
// on purpose has to remember why.
bool FFmpegFrameGrabber::decodeAll(const std::function<bool(const AVFrame*)>& onPicture, std::string& error)
{
    // The deleter frees the packet on every way out of this method.
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    if (!packet) {
        error = "out of memory";
        return false;
    }
    const int width = mRgbFrame->width, height = mRgbFrame->height;
    std::int64_t pictures = 0;
    bool stopped = false;
    // Every picture that the decoder has ready; false on an error or a stop.
    auto receive = [&]() {
        for (;;) {
            const int ret = avcodec_receive_frame(mDecoder, mFrame);
            // EAGAIN means that the decoder wants another packet before it can give a picture, EOF
            // that it has been drained after the flush. Neither is an error. Since the loop runs
            // until one of them, the decoder has room when the next packet is sent.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0) {
                error = "picture " + std::to_string(pictures + 1) + " cannot be decoded: " + avError(ret);
                return false;
            }
            ++pictures;
            // The RGB buffer and the scaler are sized once from the stream's figures, so a picture
            // of another size ends the decoding instead of being written past the buffer.
            if (mFrame->width != width || mFrame->height != height) {
                error = "changes its frame size at picture " + std::to_string(pictures) + " (" +
                        std::to_string(mFrame->width) + " x " + std::to_string(mFrame->height) + ")";
                av_frame_unref(mFrame);
                return false;
            }
            const bool more = onPicture(mFrame);
            // The same frame is filled again for the next picture. Its data is released here, so
            // onPicture must copy or reference what it wants to keep beyond its own call.
            av_frame_unref(mFrame);
            if (!more) {
                stopped = true;
                return false;
            }
        }
    };
    int ret = 0;
    while ((ret = av_read_frame(mFormat, packet.get())) >= 0) {
        bool ok = true;
        // Packets of other streams, such as sound, are read and dropped.
        if (packet->stream_index == mStream) {
            const int sent = avcodec_send_packet(mDecoder, packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                error = "packet at " + std::to_string(packet->pos) + " cannot be decoded: " + avError(sent);
                ok = false;
            } else {
                ok = receive();
            }
        }
        av_packet_unref(packet.get());
        if (!ok)
            return false;
    }
    // av_read_frame returns a negative value both at the end and on a read error; only the end of
    // the file may go on to the flush.
    if (ret != AVERROR_EOF) {
        error = "cannot be read to its end: " + avError(ret);
        return false;
    }
    // The pictures the decoder still holds.
    avcodec_send_packet(mDecoder, nullptr);
    // Decoders hold pictures back for reordering and threading. The null packet sent above starts
    // the draining; without it the last pictures of the video would be lost.
    if (!receive())
        return false;
    // nb_frames is 0 when the container does not say, and the check is then skipped. With 300
    // declared and 290 decoded the video counts as truncated and the call fails, although 290
    // pictures have already been passed on.
    const std::int64_t declared = mFormat->streams[mStream]->nb_frames;
    if (declared > 0 && pictures < declared) {
        error = "ends after " + std::to_string(pictures) + " of its " + std::to_string(declared) +
                " frames: it is truncated";
        return false;
    }
    (void)stopped;
    return true;
}

// Makes sure that mScaler converts from the given pixel format. It is called for every picture,
// since the format is known only from decoded pictures and may change between them; the context is
// rebuilt only on a change.
bool FFmpegFrameGrabber::ensureScaler(int format)
{
    // The pointer is tested as well because a failed rebuild leaves it null while mScalerFormat
    // keeps its old value.
    if (mScaler && mScalerFormat == format)
        return true;
    sws_freeContext(mScaler);
    mScaler = sws_alloc_context();
    if (!mScaler)
        return false;
    const int width = mRgbFrame->width, height = mRgbFrame->height;
    // Bilinear, from the decoder's format to RGB24 at the same size.
    const bool set = av_opt_set_int(mScaler, "srcw", width, 0) >= 0 && av_opt_set_int(mScaler, "srch", height, 0) >= 0 &&
                     av_opt_set_int(mScaler, "src_format", format, 0) >= 0 &&
                     av_opt_set_int(mScaler, "dstw", width, 0) >= 0 && av_opt_set_int(mScaler, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(mScaler, "dst_format", AV_PIX_FMT_RGB24, 0) >= 0 &&
                     av_opt_set_int(mScaler, "sws_flags", SWS_BILINEAR, 0) >= 0;
    if (!set || sws_init_context(mScaler, nullptr, nullptr) < 0) {
        sws_freeContext(mScaler);
        mScaler = nullptr;
        return false;
    }
    mScalerFormat = format;
    return true;
}

int FFmpegFrameGrabber::validatedMagImageSize(int size)
{
    // A power of two has a single bit set, so clearing the lowest one leaves 0: 256 & 255 is 0.
    // For 300, 300 & 299 is 296, so the size becomes 256.
    if (size & (size - 1)) {
        VeskCore::logLine("Magnitude Image Size requested (", size, ") is not a power of 2 - forcing to 256");
        return 256;
    }
    return size;
}

int FFmpegFrameGrabber::validatedCircleRadius(int radius)
{
    if (radius < 0 || radius > 100) {
        VeskCore::logLine(radius, " is not a valid circle radius value (must be > 0 and <= 100). Defaulting to 20%.",
                          "");
        return 20;
    }
    return radius;
}

float FFmpegFrameGrabber::validatedThreshold(float threshold)
{
    // Written as a negated range test so that NaN, for which every comparison is false, is
    // replaced by the default too.
    if (!(threshold >= 0.0f && threshold <= 100.0f)) {
        VeskCore::logLine(threshold, " is not a valid threshold value (must be > 0 and <= 100). Defaulting to 5%.",
                          "");
        return 5.0f;
    }
    return threshold;
}

FFmpegFrameGrabber::Image FFmpegFrameGrabber::pickBestFrame(const ImageList& window, int magImageSize,
                                                           int magCircleRadius)
{
    VESK_THROW_CHECK(!window.empty(), "pickBestFrame: empty window");
    // Size 0 turns scoring off. It is handled before validatedMagImageSize(), which would let 0
    // through as a size.
    if (magImageSize == 0) {
        VeskCore::logLine("No Magnitude Image size given. Arbitrary picking the first frame every window.");
        return window.front();
    }
    SpectralSharpness sharpness(validatedMagImageSize(magImageSize), validatedCircleRadius(magCircleRadius));
    std::size_t best = 0;
    float bestScore = 0.0f;
    for (std::size_t i = 0; i < window.size(); ++i) {
        const float score = sharpness.score(window[i]);
        // Strictly greater, so the earliest of equal scores wins: 0.2, 0.5, 0.5 picks index 1. If
        // no score is above 0 the first frame is returned.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return window[best];
}

// Sums the absolute differences over all pixels and channels, in units of full scale: a value that
// goes from 0 to 255 adds 1. Two frames of 100 x 100 pixels in three channels can thus differ by
// at most 30,000.
float FFmpegFrameGrabber::frameDifference(const Image& a, const Image& b)
{
    VESK_THROW_CHECK(a.width() == b.width() && a.height() == b.height() && a.spectrum() == b.spectrum(),
                     "frameDifference: frames of different sizes");
    const std::size_t count = a.size();
    const unsigned char* p = a.data();
    const unsigned char* q = b.data();
    // Integer sums per row keep the float total exact to the last row.
    double sum = 0.0;
    const std::size_t row = std::size_t(std::max(1, a.width()));
    for (std::size_t start = 0; start < count; start += row) {
        std::uint64_t rowSum = 0;
        const std::size_t end = std::min(count, start + row);
        for (std::size_t i = start; i < end; ++i)
            rowSum += unsigned(std::abs(int(p[i]) - int(q[i])));
        sum += double(rowSum);
    }
    return float(sum / 255.0);
}

float FFmpegFrameGrabber::firstChannelMean(const Image& image)
{
    if (image.is_empty())
        return 0.0f;
    return float(image.get_shared_channel(0).mean());
}

// The threshold is a percentage of the pixel count, while the difference adds up all channels. For
// 100 x 100 pixels and a threshold of 5 the required difference is 10,000 * 5 / 100 = 500. A score
// of 499 is too similar; one of exactly 500 is not. Either output pointer may be null.
bool FFmpegFrameGrabber::tooSimilar(const Image& kept, const Image& candidate, float threshold, float* difference,
                                    float* required)
{
    const float need = float(kept.width() * kept.height()) * threshold / 100.0f;
    const float score = frameDifference(kept, candidate);
    if (difference)
        *difference = score;
    if (required)
        *required = need;
    return need > score;
}

FFmpegFrameGrabber::ImageList FFmpegFrameGrabber::removeSimilarFrames(const ImageList& candidates, float threshold)
{
    ImageList kept;
    if (candidates.empty()) {
        VeskCore::logLine("Post processing failed. No candidate frames given.");
        return kept;
    }
    threshold = validatedThreshold(threshold);
    kept.push_back(candidates.front());
    for (std::size_t j = 1; j < candidates.size(); ++j) {
        float score = 0.0f, required = 0.0f;
        // Compared with the last frame kept, not with the previous candidate, so a slow change
        // adds up. If 5 is required and each frame drifts 3 further in the same direction, the
        // second frame (3) is dropped and the third (6) is kept.
        if (tooSimilar(kept.back(), candidates[j], threshold, &score, &required))
            VeskCore::logLine("Discarded frame ", (unsigned long)j, ", too similar with score ", score,
                              " with required ", required, "(thresh was ", threshold, ")");
        else
            kept.push_back(candidates[j]);
        if (mProgress)
            mProgress->update(("Postprocessing frame " + std::to_string(j - 1)).c_str());
    }
    return kept;
}

// Splits packed RGB bytes into the three planes of an Image. The source must be RGB24 with at
// least the given size, as no format is checked here.
FFmpegFrameGrabber::Image FFmpegFrameGrabber::frameToImage(const AVFrame* rgbFrame, int width, int height)
{
    Image image(width, height, 1, 3);
    unsigned char* r = image.data(0, 0, 0, 0);
    unsigned char* g = image.data(0, 0, 0, 1);
    unsigned char* b = image.data(0, 0, 0, 2);
    for (int y = 0; y < height; ++y) {
        // Lines are found by linesize, which may be larger than 3 * width, while the planes have
        // no padding. With width 640, pixel x = 5 of line y = 2 is read from bytes 15 to 17 of its
        // line and stored at index 2 * 640 + 5 = 1285 of each plane.
        const std::uint8_t* line = rgbFrame->data[0] + std::size_t(y) * rgbFrame->linesize[0];
        const std::size_t row = std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            r[row + x] = line[3 * x];
            g[row + x] = line[3 * x + 1];
            b[row + x] = line[3 * x + 2];
        }
    }
    return image;
}

// Positive width and height are sizes in pixels, negative ones percentages of the video's size,
// and a 0 in either keeps the original size. Returns the length of images, or -2 with the reason
// in mLastError. Pictures are appended, and those added before a failure stay in the list.
int FFmpegFrameGrabber::readAllFrames(const std::string& path, ImageList& images, int width, int height)
{
    if (openVideo(path, -1) < 0)
        return -2;
    const int w = mRgbFrame->width, h = mRgbFrame->height;
    std::uint64_t bytes = 0;
    std::string error;
    const bool ok = decodeAll(
        [&](const AVFrame* frame) {
            if (!ensureScaler(frame->format)) {
                error = "has pictures that cannot be converted to RGB";
                return false;
            }
            Image image;
            // A picture without data is not skipped: it becomes a black image further down, so the
            // list keeps one entry per decoded picture.
            if (frame->data[0]) {
                sws_scale(mScaler, frame->data, frame->linesize, 0, h, mRgbFrame->data, mRgbFrame->linesize);
                image = frameToImage(mRgbFrame, w, h);
            }
            if (width != 0 && height != 0) {
                // For width -50 and a video 640 wide this gives 640 * -50 / -100 = 320. The
                // product is formed in 64 bits, and a result that rounds down to 0 is raised to 1
                // below.
                int tw = width > 0 ? width : int(std::int64_t(w) * width / -100);
                int th = height > 0 ? height : int(std::int64_t(h) * height / -100);
                tw = std::max(tw, 1);
                th = std::max(th, 1);
                if (image.is_empty())
                    image.assign(tw, th, 1, 3, 0);
                else if (tw != w || th != h)
                    image.resize(tw, th, 1, 3, 0, 0, 0.5f, 0.5f);
            } else if (image.is_empty()) {
                image.assign(w, h, 1, 3, 0);
            }
            // Counts the values of the image as stored, one byte each, so a smaller target size
            // lets more frames through before the limit is reached.
            bytes += image.size();
            if (bytes > kMaxReadAllBytes) {
                error = "has more frames than fit in memory (" + std::to_string(kMaxReadAllBytes >> 20) + " MiB)";
                return false;
            }
            images.push_back(std::move(image));
            return true;
        },
        error);
    closeVideo();
    if (!ok) {
        mLastError = "The video " + path + " " + error + ".";
        return -2;
    }
    return int(images.size());
}

bool FFmpegFrameGrabber::start()
{
    if (isRunning())
        return false;
    // Cleared here, not on the worker: an abort right after start() holds.
    mAbort.store(false);
    // The display's abort button reaches the run for its length, on the
    // thread that presses it.
    ProgressBarQt* buttons = dynamic_cast<ProgressBarQt*>(mProgress);
    // Stays empty when the progress object has no buttons; disconnecting an empty connection does
    // nothing.
    QMetaObject::Connection abortButton;
    if (buttons)
        abortButton = connect(buttons, &ProgressBarQt::aborted, buttons, [this] { abort(); }, Qt::DirectConnection);
    const bool started = mWorker.start([this] { extract(); },
                                       [this, abortButton](const std::string& failure) {
                                           // The connection has to go with the run. Otherwise each
                                           // start would add another one, and the button could
                                           // still call into this object after its destruction.
                                           disconnect(abortButton);
                                           endRun(failure);
                                       },
                                       // Once the run has ended, as a QThread's.
                                       [this] { emit finished(); });
    if (!started)
        disconnect(abortButton);
    return started;
}

// Closes every run, whatever its outcome. An empty failure means that extract() returned by itself
// and has already written the summary; otherwise that summary is replaced, and the files saved so
// far are deleted so that no partial set is left.
void FFmpegFrameGrabber::endRun(const std::string& failure)
{
    // The decoder's threads and pictures go with the run.
    closeVideo();
    if (!failure.empty()) {
        for (const QString& path : mSavedFramePaths)
            QFile::remove(path);
        mSavedFramePaths.clear();
        mSummary.end(VeskCore::RunSummary::Termination::Failed,
                     "The video " + mVideoPath.toStdString() + " could not be processed: " + failure +
                         (failure.back() == '.' ? "" : ".") + " No frame was saved.");
        VeskCore::logLine("FFmpegFrameGrabber: ", mSummary.message);
    }
}

// The body of a run, on the worker. Unusable settings or an unreadable video end it as
// InvalidInput before any file is written. After that it is all or nothing: an abort or an error
// in decoding removes every frame already saved, while a single frame that cannot be written is
// only logged.
void FFmpegFrameGrabber::extract()
{
    using Termination = VeskCore::RunSummary::Termination;
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    mSavedFramePaths.clear();
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Frame extraction";

    auto refuse = [&](const std::string& why) {
        VeskCore::logLine("FFmpegFrameGrabber: ", why);
        mSummary.end(Termination::InvalidInput, why);
    };
    // The negated comparison refuses NaN along with 0 and negative rates.
    if (!(mWantedFps > 0.0f))
        return refuse("The frames to keep per second must be above 0.");
    const QString extension = mImageExtension.toLower();
    if (extension != "png" && extension != "jpg")
        return refuse("The image type \"" + mImageExtension.toStdString() + "\" is neither png nor jpg.");
    const QFileInfo folder(mOutputFolder);
    if (!folder.isDir() || !folder.isWritable() || !(folder.permissions() & QFileDevice::WriteUser)) {
        const std::string why = "Could not save frames in " + mOutputFolder.toStdString() +
                                ": please check FS permission (directory not writable)";
        VeskCore::logLine(why);
        mSummary.end(Termination::InvalidInput, why);
        return;
    }
    if (openVideo(toEnginePath(mVideoPath), -1) < 0) {
        VeskCore::logLine("FFmpegFrameGrabber: ", mLastError);
        mSummary.end(Termination::InvalidInput, mLastError);
        return;
    }

    const AVStream* stream = mFormat->streams[mStream];
    // The window is the number of pictures that compete for one candidate. At 30/1 and 4 wanted
    // frames a second, 30 / 4 = 7.5 is cut to 7; at 30/1 and 60 wanted it would be 0 and is raised
    // to 1.
    const AVRational rate = stream->r_frame_rate;
    // A rate below wantedFps keeps every frame.
    const int window = std::max(1, int(float(rate.num / rate.den) / mWantedFps));
    const int magSize = mMagImageSize == 0 ? 0 : validatedMagImageSize(mMagImageSize);
    const int radius = validatedCircleRadius(mMagCircleRadius);
    const float threshold = validatedThreshold(mDiffThreshold);
    if (magSize == 0)
        VeskCore::logLine("No Magnitude Image size given. Arbitrary picking the first frame every window.");
    const bool buttons = dynamic_cast<ProgressBarQt*>(mProgress) != nullptr;
    // Optional so that the scope exists only with a progress object and can be closed by hand at
    // the end of the run.
    std::optional<VeskCore::ProgressScope> progress;
    if (mProgress) {
        progress.emplace(*mProgress, translated("Extracting Frames").toStdString(), buttons);
        mProgress->resetTicks(unsigned(stream->nb_frames & 0xffffffff), translated("Starting frame extraction...").constData());
    }
    VeskCore::logLine("Extracting frames from ", mVideoPath.toStdString());

    const int width = mRgbFrame->width, height = mRgbFrame->height;
    // Scored on as many threads as there are cores, up to 8.
    SharpestFramePicker picker(width, height, magSize, radius, std::clamp(QThread::idealThreadCount(), 1, 8));
    // Everything before the first dot of the file name: "trip.day2.mp4" gives "trip".
    const QString baseName = QFileInfo(mVideoPath).fileName().section('.', 0, 0);

    std::int64_t decoded = 0, candidates = 0;
    int inWindow = 0;
    // Shared with the thread that encodes the same picture. Both sides only read it, and it lives
    // until the later of them lets go.
    std::shared_ptr<const Image> lastKept;
    std::string error;
    if (!picker.valid())
        error = "needs more memory for its pictures than there is";

    // Kept frames are encoded on threads of their own while decoding goes
    // on, each into a hidden file of the folder; in keeping order each then
    // takes the next free number, so the numbers stay consecutive even when
    // a write fails.
    // The encoding ends before its file is dropped.
    struct Write {
        std::unique_ptr<VeskCore::AtomicOutputFile> file;
        // Declared after the file so that it is destroyed first: the destructor of a future from
        // std::async waits for its task. When an exception drops pending writes, no encoder is
        // thus still writing to a file being discarded.
        std::future<bool> done;
    };
    std::deque<Write> writes;
    // Half the threads, between 1 and 6: 16 threads give 6, 4 give 2, and a single one gives 1
    // rather than 0.
    const std::size_t parallelWrites = std::size_t(std::clamp(QThread::idealThreadCount() / 2, 1, 6));
    const QByteArray format = extension.toUpper().toLatin1();
    auto finishWrite = [&] {
        // Taken from the front, the oldest write, even if a later one is ready sooner; this keeps
        // the numbers in the order of the video.
        Write write = std::move(writes.front());
        writes.pop_front();
        // Waits for the encoding, and rethrows here whatever the task may have thrown.
        const bool encoded = write.done.get();
        // The number is the count of frames saved so far, so a failed write uses none up: after
        // three saved frames the next is _frame3. The arguments go into one arg() call because
        // chained calls would also replace a "%1" that occurs in the folder or file name.
        const QString path = QString("%1/%2_frame%3.%4")
                                 .arg(mOutputFolder, baseName, QString::number(mSavedFramePaths.size()), mImageExtension);
        const QFileInfo file(path);
        if (file.exists() && !file.isWritable())
            VeskCore::logLine("Discarding ", path.toStdString(),
                              ". Directory is writable but file exists and is readonly? Could not save.");
        else if (encoded && write.file->setTarget(toEnginePath(path)) && write.file->commit())
            mSavedFramePaths.append(path);
        else
            VeskCore::logLine("Could not save ", path.toStdString(), " to disk: ",
                              write.file->failed() ? write.file->reason() : std::string("the frame was not encoded"));
    };
    auto finishWrites = [&] {
        while (!writes.empty())
            finishWrite();
    };
    auto writeFrame = [&](std::shared_ptr<const Image> frame) {
        // Waiting for the oldest write when all places are taken slows the decoding down to the
        // speed of the encoders. This bounds the number of full pictures held in memory.
        if (writes.size() >= parallelWrites)
            finishWrite();
        // Named when it is kept; its temporary has the frame's extension.
        auto file = std::make_unique<VeskCore::AtomicOutputFile>(toEnginePath(
            QString("%1/%2_frame.%3").arg(mOutputFolder, baseName, mImageExtension)));
        const QString part = QString::fromUtf8(file->path().c_str());
        // Read here because the file object moves into the queue. The task gets only copies: the
        // path, this flag, the format and a share of the picture.
        const bool open = file->isOpen();
        auto done = std::async(std::launch::async,
                               [frame, part, open, format] { return open && saveImage(*frame, part, format.constData()); });
        writes.push_back({std::move(file), std::move(done)});
    };
    // The window's best picture becomes a candidate; kept unless too like
    // the last frame kept.
    auto closeWindow = [&]() {
        const AVFrame* best = picker.pick();
        if (!best) {
            error = "has pictures that cannot be converted to RGB";
            return false;
        }
        auto candidate = std::make_shared<const Image>(frameToImage(best, width, height));
        float score = 0.0f, required = 0.0f;
        // The first candidate has nothing to be compared with and is kept. lastKept moves on only
        // when a frame is kept, so every later candidate is measured against what was last handed
        // to a writer.
        if (lastKept && tooSimilar(*lastKept, *candidate, threshold, &score, &required)) {
            VeskCore::logLine("Discarded frame ", (long long)candidates, ", too similar with score ", score,
                              " with required ", required, "(thresh was ", threshold, ")");
        } else {
            writeFrame(candidate);
            lastKept = std::move(candidate);
        }
        ++candidates;
        inWindow = 0;
        return true;
    };
    // If the picker is not valid, error is already set and decoding is not even begun; the run
    // then ends in the failure branch below.
    bool ok = error.empty() && decodeAll(
        [&](const AVFrame* frame) {
            if (!picker.add(frame)) {
                error = "has pictures that cannot be converted to RGB";
                return false;
            }
            ++decoded;
            if (mProgress)
                mProgress->update((translated("Processing Frame ") + QByteArray::number(qlonglong(decoded))).constData());
            if (++inWindow == window && !closeWindow())
                return false;
            // The abort flag is looked at once per picture, so a stop takes effect after the
            // current one. It makes decodeAll() return false with an empty error, and the flag is
            // what tells it from a failure later.
            return !mAbort.load();
        },
        error);
    // The last window may be short. With 100 pictures and a window of 30, three windows close
    // while decoding and the remaining 10 yield a fourth candidate.
    if (ok && inWindow > 0) {
        VeskCore::logLine("Picking best frame from leftover frames...");
        ok = closeWindow();
    }
    // Needed on failure and abort as well: only finished writes are listed in mSavedFramePaths,
    // and the removal below goes by that list.
    finishWrites();

    VeskCore::StageSummary& stage = mSummary.addStage("extraction", elapsed());
    stage.count("frames", decoded).count("candidates", candidates).count("written", mSavedFramePaths.size());
    // Read once, after the last write, so an abort during the final encoding still counts and all
    // branches below see the same answer.
    const bool aborted = mAbort.load();
    if (!ok || aborted) {
        for (const QString& path : mSavedFramePaths)
            QFile::remove(path);
        mSavedFramePaths.clear();
        if (aborted) {
            mSummary.end(Termination::Aborted, "Frame extraction aborted: no frame was saved.");
        } else {
            mSummary.end(Termination::Failed, "The video " + mVideoPath.toStdString() + " " + error +
                                                  ": no frame was saved.");
            VeskCore::logLine("FFmpegFrameGrabber: ", mSummary.message);
        }
    } else if (candidates == 0) {
        VeskCore::logLine("Post processing failed. No candidate frames given.");
        mSummary.end(Termination::Failed, "The video " + mVideoPath.toStdString() + " has no frame.");
    } else {
        mSummary.end(Termination::Success, std::to_string(mSavedFramePaths.size()) + " frames saved of " +
                                               std::to_string(candidates) + " picked from " +
                                               std::to_string(decoded) + " in " + mOutputFolder.toStdString() +
                                               ".");
    }
    // Ends the progress display before the closing log line instead of at the end of the method.
    progress.reset();
    VeskCore::logLine("Done!");
}
