/*
 * Records generated frames to video files and reads them back with ffprobe or the frame grabber,
 * checking frame counts, formats, colours and how a recording ends. The first cases drive the
 * recorder directly: open, then setFrame and writeFrame for each picture, then close. The others
 * drive the recording thread: startRecording opens the file, start runs the worker, which asks for
 * frames through newFrameNeeded, and finishRecording follows once wait has returned. A recording
 * that is aborted or whose progress display throws must leave no file, while one that is stopped
 * or destroyed part-way must leave a playable one.
 */
#include "Video/FFmpegVideoRecorder.h"
#include "Video/VideoRecorder.h"
#include "Video/VideoRecorderThread.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <OgreColourValue.h>
#include <OgreImage.h>

#include <CImg.h>
#include <gtest/gtest.h>

#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "Video/FFmpegFrameGrabber.h"
#include "VideoClips.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

namespace {

using Termination = VeskCore::RunSummary::Termination;

// Settings that open successfully unless a case passes a bad size or rate. The 24 bits per pixel
// reappear in the log line of a failed start, as in 640x480x24@30.
VideoOptions options(int width, int height, int fps = 25)
{
    VideoOptions o;
    o.width = width;
    o.height = height;
    o.bitsPerPixel = 24;
    o.fps = fps;
    o.bitRate = 4000000;
    o.quality = 1.0f;
    return o;
}

// setColourAt() converts the colour to the image's own pixel format, so the same call gives the
// same visible colour in every layout.
Ogre::Image solid(int width, int height, Ogre::PixelFormat format, const Ogre::ColourValue& colour)
{
    Ogre::Image image;
    image.create(format, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setColourAt(colour, x, y, 0);
    return image;
}

// The recorder writes every frame, however the encoder delays them, in the
// container the extension names and "mpeg" for an unknown one.
TEST(VideoRecorder, WritesEveryFrameInTheFormatOfTheExtension)
{
    struct Case {
        const char* extension;
        const char* format;
    };
    // The expected names are ffprobe's own, which list a whole family of extensions for one
    // reader; an MP4 is therefore reported as "mov,mp4,m4a,3gp,3g2,mj2".
    for (const Case& c : {Case{"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, Case{"mpg", "mpeg"}, Case{"avi", "avi"},
                          Case{"mkv", "matroska,webm"}, Case{"xyz", "mpeg"}}) {
        SCOPED_TRACE(c.extension);
        VeskTest::TempFolder out("record");
        const std::string file = out.path(std::string("clip.") + c.extension);
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.open(options(160, 96), file)) << recorder.lastError();
        cimg_library::CImg<unsigned char> frame(160, 96, 1, 3);
        // Each frame differs in brightness and in the rectangle's place, so the encoder has real
        // changes to code. The values stay in range up to the last frame: a grey of 99 * 2 = 198
        // and a right edge of 99 + 20 = 119 in a width of 160.
        for (int k = 0; k < 100; ++k) {
            frame.fill((unsigned char)(k * 2));
            frame.draw_rectangle(k, 10, k + 20, 40, std::vector<unsigned char>{255, 0, 0}.data());
            ASSERT_TRUE(recorder.setFrame(frame));
            ASSERT_TRUE(recorder.writeFrame()) << recorder.lastError();
        }
        // Frames the encoder still holds back are written on closing, so the file is probed only
        // after this; before it the count could fall short of 100.
        ASSERT_TRUE(recorder.close()) << recorder.lastError();
        EXPECT_EQ(VideoTest::probe(file, "nb_read_frames"), "100");
        EXPECT_EQ(VideoTest::probe(file, "width"), "160");
        EXPECT_EQ(VideoTest::probe(file, "format=format_name"), c.format);
    }
}

TEST(VideoRecorder, QuantiserAndToleranceFollowQualityAndBitRate)
{
    FFmpegVideoRecorder recorder;
    // The expected values fit 20 * (1 - quality) brought to a whole number, with 1 as the
    // smallest: 0.5 gives 10, 0.01 gives 19.8 and so 20, and 0.97 gives 0.6 and so 1. The best
    // quality would come to 0 and is raised to 1.
    for (auto [quality, quantiser] : {std::pair{1.0f, 1}, {0.97f, 1}, {0.5f, 10}, {0.01f, 20}, {0.0f, 20}}) {
        recorder.setQuality(quality);
        EXPECT_EQ(recorder.minimumQuantiser(), quantiser) << quality;
    }
    recorder.setBitRate(400000);
    // Equal to the bits of two frames: 2 * 400000 / 25 = 32000.
    EXPECT_EQ(recorder.bitRateTolerance(25), 32000);
}

TEST(VideoRecorder, RefusesWhatItCannotWrite)
{
    VeskTest::TempFolder out("refuse");
    VideoRecorder recorder;
    // A width of 0, a rate of 0 and a missing folder are each refused on the same recorder, which
    // must stay closed and leave no file behind after any of them.
    EXPECT_FALSE(recorder.open(options(0, 720), out.path("a.mp4")));
    EXPECT_FALSE(recorder.open(options(64, 64, 0), out.path("b.mp4")));
    EXPECT_FALSE(recorder.open(options(64, 64), out.path("no-folder/c.mp4")));
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_TRUE(std::filesystem::is_empty(out.dir()));
    // No writer: nothing is set.
    EXPECT_FALSE(recorder.setFrame(cimg_library::CImg<unsigned char>(64, 64, 1, 3, 0)));
    EXPECT_FALSE(recorder.writeFrame());
}

// Each pixel layout of the view's images reaches the file in its colours.
TEST(VideoRecorder, KeepsTheColoursOfEveryImageLayout)
{
    // Three values far apart, so that a layout read in the wrong channel order shows: swapping red
    // and blue would give 40 where 200 is expected, well outside the tolerance of 6.
    const Ogre::ColourValue colour(200 / 255.0f, 100 / 255.0f, 40 / 255.0f);
    for (Ogre::PixelFormat format : {Ogre::PF_BYTE_RGB, Ogre::PF_BYTE_BGR, Ogre::PF_BYTE_RGBA, Ogre::PF_BYTE_BGRA,
                                     Ogre::PF_X8R8G8B8, Ogre::PF_FLOAT32_RGB}) {
        SCOPED_TRACE(format);
        VeskTest::TempFolder out("colour");
        const std::string file = out.path("colour.avi");
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.open(options(64, 48), file));
        const Ogre::Image image = solid(64, 48, format, colour);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(recorder.setFrame(image));
            ASSERT_TRUE(recorder.writeFrame());
        }
        ASSERT_TRUE(recorder.close());
        FFmpegFrameGrabber grabber;
        FFmpegFrameGrabber::ImageList frames;
        // Getting exactly three frames also makes the index 2 below valid. The tolerance allows
        // for lossy compression and the conversion to the codec's colours and back.
        ASSERT_EQ(grabber.readAllFrames(file, frames, 0, 0), 3) << grabber.lastError();
        EXPECT_NEAR(frames[2](32, 24, 0, 0), 200, 6);
        EXPECT_NEAR(frames[2](32, 24, 0, 1), 100, 6);
        EXPECT_NEAR(frames[2](32, 24, 0, 2), 40, 6);
    }
}

// The GUI's side of a recording: frames queued when asked for, three at a
// time, then a stop.
struct FrameSource {
    // Not owned; it has to be set before the first request calls feed().
    VideoRecorderThread* thread = nullptr;
    std::vector<Ogre::Image> frames;
    std::size_t next = 0;
    int requests = 0;
    // Stays -1 until the frames run out, then holds the number of the request that was answered
    // with a stop.
    int requestsAtStop = -1;
    void feed()
    {
        ++requests;
        // The stop is asked for only when a request finds nothing left. With 100 frames, 33
        // requests get three frames each, the 34th gets the last one and the 35th stops the
        // recording.
        if (next >= frames.size()) {
            requestsAtStop = requests;
            thread->requestStop();
            return;
        }
        std::vector<Ogre::Image> batch;
        for (int k = 0; k < 3 && next < frames.size(); ++k)
            batch.push_back(frames[next++]);
        thread->enqueueFrames(batch);
    }
};

TEST(VideoRecorderThread, RecordsTheQueuedFramesAndCountsTheWrongSizedOnes)
{
    VeskTest::TempFolder out("thread");
    const std::string file = out.path("animation.mp4");
    VideoRecorderThread thread;
    thread.setProgress(nullptr, 100);
    FrameSource source;
    source.thread = &thread;
    // Frame 40 is one pixel too narrow; the rest match the 320 x 240 the recording is opened with.
    for (int k = 0; k < 100; ++k)
        source.frames.push_back(
            solid(k == 40 ? 319 : 320, 240, Ogre::PF_BYTE_RGBA, Ogre::ColourValue(k / 100.0f, 0.5f, 0.2f)));
    // Without a receiver object the lambda runs directly in the thread that emits the signal. This
    // matters because the test thread blocks in wait() and runs no event loop that could deliver a
    // queued call.
    QObject::connect(&thread, &VideoRecorderThread::newFrameNeeded, [&] { source.feed(); });
    ASSERT_TRUE(thread.startRecording(file, options(320, 240)));
    cimg_library::CImg<unsigned char> intro(320, 240, 1, 3, 30);
    // The two intro frames reach the file but are not counted as processed: the file ends up with
    // 2 + 100 - 1 = 101 frames, while processedFrames() is 100, the refused one included.
    thread.setIntroFrames({intro, intro});
    VeskTest::LogCapture log;
    thread.start();
    ASSERT_TRUE(thread.wait(std::chrono::minutes(2)));
    thread.finishRecording();
    EXPECT_TRUE(log.contains("Wrong frame size")) << log.text();
    EXPECT_TRUE(log.contains("Video recording: 1 of 100 frames failed to process.")) << log.text();
    EXPECT_EQ(thread.processedFrames(), 100);
    EXPECT_EQ(thread.failedFrames(), 1);
    // A single refused frame is enough to make the whole run count as failed, yet the file is kept
    // with all the others.
    EXPECT_EQ(thread.summary().termination, Termination::Failed);
    EXPECT_EQ(VideoTest::probe(file, "nb_read_frames"), "101");
}

TEST(VideoRecorderThread, EndsWithTheRecordingEndLine)
{
    VeskTest::TempFolder out("thread");
    const std::string file = out.path("animation.mpg");
    VideoRecorderThread thread;
    thread.setProgress(nullptr, 100);
    FrameSource source;
    source.thread = &thread;
    // All frames have the right size this time, so the end line must report 100 of 100 and the run
    // must succeed.
    source.frames.assign(100, solid(320, 240, Ogre::PF_BYTE_RGB, Ogre::ColourValue(0.1f, 0.2f, 0.3f)));
    QObject::connect(&thread, &VideoRecorderThread::newFrameNeeded, [&] { source.feed(); });
    ASSERT_TRUE(thread.startRecording(file, options(320, 240)));
    VeskTest::LogCapture log;
    thread.start();
    thread.wait();
    // The stop came with an empty queue: no request after it.
    EXPECT_EQ(source.requests, source.requestsAtStop);
    thread.finishRecording();
    EXPECT_TRUE(log.contains("Video recording: recording end. 100 of 100 frames.")) << log.text();
    EXPECT_TRUE(thread.summary().succeeded()) << thread.summary().line();
    // The encoding took its time: the summary says how long.
    ASSERT_FALSE(thread.summary().stages.empty());
    EXPECT_GT(thread.summary().stages.front().seconds, 0.0) << thread.summary().line();
    EXPECT_EQ(VideoTest::probe(file, "nb_read_frames"), "100");
}

TEST(VideoRecorderThread, AnAbortWhileWaitingForFramesDeletesTheFile)
{
    VeskTest::TempFolder out("abort");
    const std::string file = out.path("aborted.mp4");
    VideoRecorderThread thread;
    std::atomic<int> requests{0};
    // The thread object belongs to the test's thread, so a signal emitted by the worker would by
    // default be queued there, where no event loop runs. The direct connection counts it at once.
    // The slot supplies no frames, which leaves the worker waiting, the state this case is about.
    QObject::connect(&thread, &VideoRecorderThread::newFrameNeeded, &thread, [&] { ++requests; },
                     Qt::DirectConnection);
    ASSERT_TRUE(thread.startRecording(file, options(320, 240)));
    thread.enqueueFrames({solid(320, 240, Ogre::PF_BYTE_RGB, Ogre::ColourValue::Red)});
    bool abortedSignal = false;
    QObject::connect(&thread, &VideoRecorderThread::videoRecordingAborted, [&] { abortedSignal = true; });
    thread.start();
    // The worker has written the queued frame and waits for more.
    ASSERT_TRUE(VeskTest::waitUntil([&] { return requests >= 2; }, std::chrono::minutes(1)));
    // Seen to exist before the abort, so that its absence at the end means it was deleted and not
    // that it was never made.
    EXPECT_TRUE(std::filesystem::exists(file));
    VeskTest::LogCapture log;
    thread.abortRecording();
    ASSERT_TRUE(thread.wait(std::chrono::minutes(1)));
    thread.finishRecording();
    EXPECT_TRUE(abortedSignal);
    EXPECT_TRUE(thread.isAborted());
    EXPECT_TRUE(log.contains("Video recording: aborted.")) << log.text();
    EXPECT_EQ(thread.summary().termination, Termination::Aborted);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The progress dialog's abort button, pressed while frames are encoded.
class AbortOnUpdate : public VeskCore::ProgressBar {
public:
    explicit AbortOnUpdate(ProgressBarQt* buttons) : mButtons(buttons) {}
    void start(const char*, bool, bool showButtons) override { buttonsShown = showButtons; }
    void finish() override { ++finishes; }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override
    {
        // Pressed once, from inside the fifth update, so the abort is asked for while the worker
        // is busy with the recording rather than idle.
        if (++updates == 5)
            mButtons->pressAbort();
    }
    void updateGlobal(const char*) override {}
    // Plain members, unlike the atomic counters elsewhere, because they are read only after wait()
    // has returned.
    bool buttonsShown = false;
    int updates = 0, finishes = 0;

private:
    ProgressBarQt* mButtons;
};

TEST(VideoRecorderThread, TheProgressAbortButtonDeletesTheFile)
{
    VeskTest::TempFolder out("abort_button");
    const std::string file = out.path("aborted.mpg");
    ProgressBarQt buttons;
    AbortOnUpdate display(&buttons);
    buttons.setDisplay(&display);
    VideoRecorderThread thread;
    thread.setProgress(&buttons, 50);
    ASSERT_TRUE(thread.startRecording(file, options(160, 120)));
    // Queued before the start, and no handler answers requests for more. The press at update 5
    // therefore comes with frames still in the queue, not while the worker waits for new ones.
    thread.enqueueFrames(std::vector<Ogre::Image>(20, solid(160, 120, Ogre::PF_BYTE_RGB, Ogre::ColourValue::Blue)));
    thread.start();
    ASSERT_TRUE(thread.wait(std::chrono::minutes(1)));
    thread.finishRecording();
    EXPECT_TRUE(display.buttonsShown);
    EXPECT_EQ(display.finishes, 1);
    // Equal to the number of the update that pressed the button: the sixth queued frame is no
    // longer encoded.
    EXPECT_EQ(thread.processedFrames(), 5);
    EXPECT_EQ(thread.summary().termination, Termination::Aborted);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(VideoRecorderThread, AFileThatCannotBeOpenedIsLogged)
{
    VideoRecorderThread thread;
    VeskTest::LogCapture log;
    // The failure is reported by the return value, the log and the summary alike, and the summary
    // is there without the thread ever having been started.
    EXPECT_FALSE(thread.startRecording("/nonexistent/folder/a.mp4", options(640, 480, 30)));
    EXPECT_TRUE(log.contains("Video recording: initialization failure /nonexistent/folder/a.mp4 640x480x24@30."))
        << log.text();
    EXPECT_EQ(thread.summary().termination, Termination::InvalidInput);
}

// Stopped, cancelled as it starts, dropped or failed part-way, a recording
// leaves no thread behind, and a whole video or none.
TEST(VideoRecorderThread, EndedPartWayItLeavesNoThreadAndAWholeVideoOrNone)
{
    enum class End { Stop, AbortAtStart, Destroy, DisplayThrows };
    const struct {
        const char* name;
        End end;
    } cases[] = {{"stop requested", End::Stop},
                 {"aborted right after the start", End::AbortAtStart},
                 {"destroyed while encoding", End::Destroy},
                 {"the progress display throws", End::DisplayThrows}};
    // Made outside the loop because the request handler holds a reference to it and runs on the
    // worker for as long as a recording lasts.
    const Ogre::Image frame = solid(160, 120, Ogre::PF_BYTE_RGB, Ogre::ColourValue(0.3f, 0.6f, 0.1f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTest::TempFolder out("part_way");
        const std::string file = out.path("part.mpg");
        const int threadsBefore = VideoTest::threadCount();
        ProgressBarQt buttons;
        VideoTest::HookedProgress display([&](int update) {
            if (c.end == End::DisplayThrows && update == 5)
                throw std::runtime_error("the display is gone");
        });
        buttons.setDisplay(&display);
        auto recorder = std::make_unique<VideoRecorderThread>();
        // The handler uses this plain pointer and not the unique_ptr. reset() clears the
        // unique_ptr before it destroys the object, so a request coming in during the destructor
        // would find it null, while the object itself is still ending its thread.
        VideoRecorderThread* worker = recorder.get();
        recorder->setProgress(&buttons, 1000);
        // An endless flight: three more frames whenever asked.
        std::atomic<int> requests{0};
        // Three frames for each request keep the queue from staying empty, so none of these
        // recordings ends by itself; each needs its stop, abort, destruction or exception.
        QObject::connect(
            worker, &VideoRecorderThread::newFrameNeeded, worker,
            [&requests, worker, &frame] {
                ++requests;
                worker->enqueueFrames(std::vector<Ogre::Image>(3, frame));
            },
            Qt::DirectConnection);
        ASSERT_TRUE(recorder->startRecording(file, options(160, 120)));
        VeskTest::LogCapture log;
        ASSERT_TRUE(recorder->start());
        // Stop and Destroy wait for ten requests so that encoding is well under way. The throwing
        // display is left out of that wait: it ends the run at the fifth update, and ten requests
        // might never come.
        if (c.end == End::AbortAtStart)
            recorder->abortRecording();
        else if (c.end != End::DisplayThrows)
            ASSERT_TRUE(VeskTest::waitUntil([&] { return requests >= 10; }, std::chrono::minutes(1)));
        if (c.end == End::Stop)
            recorder->requestStop();
        if (c.end == End::Destroy) {
            // The destructor has to end the worker and close the file properly with no stop asked
            // for. The object's own count is gone with it, so at least one readable frame is
            // demanded; should ffprobe fail, its message converts to 0 and the check fails.
            recorder.reset();
            const std::string frames = VideoTest::probe(file, "nb_read_frames");
            EXPECT_GE(std::atoi(frames.c_str()), 1) << frames;
        } else {
            ASSERT_TRUE(recorder->wait(std::chrono::minutes(1)));
            recorder->finishRecording();
            EXPECT_FALSE(recorder->isRunning());
            const VeskCore::RunSummary summary = recorder->summary();
            if (c.end == End::Stop) {
                EXPECT_TRUE(summary.succeeded()) << summary.line();
                // A stop completes the file: it must hold as many frames as the recorder says it
                // processed, with none lost in the encoder.
                EXPECT_EQ(VideoTest::probe(file, "nb_read_frames"), std::to_string(recorder->processedFrames()));
            } else if (c.end == End::AbortAtStart) {
                EXPECT_EQ(summary.termination, Termination::Aborted) << summary.line();
                EXPECT_FALSE(std::filesystem::exists(file));
            } else {
                // The exception's text has to appear in the summary after the file's path, and the
                // unfinished file is deleted just as after an abort.
                EXPECT_TRUE(VideoTest::failedSaying(summary, file + " could not be completed: the display is gone"));
                EXPECT_TRUE(log.contains("Video recording: the encoding stopped: the display is gone")) << log.text();
                EXPECT_FALSE(std::filesystem::exists(file));
            }
            // The display is opened and closed once however the run ends, even when it was aborted
            // right after the start or its own update threw.
            EXPECT_EQ(display.starts, 1);
            EXPECT_EQ(display.finishes, 1);
            // Its own threads and those of the codec are gone with the run.
            EXPECT_TRUE(VideoTest::threadsBackTo(threadsBefore));
            // Comes after the thread check, so the check covers a recorder that still exists; the
            // one after this block covers the destroyed one.
            recorder.reset();
        }
        EXPECT_TRUE(VideoTest::threadsBackTo(threadsBefore));
    }
}

} // namespace
