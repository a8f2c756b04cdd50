/*
 * Runs frame extraction on short generated clips and checks which source frames end up as image
 * files, how a run ends and what it leaves on disk. Most cases go through grab(), which sets the
 * parameters, starts the run, waits for it and only then reads the saved files and the summary.
 * Written images are traced back by comparing them pixel by pixel with decodedFrames(), a cache of
 * whole decoded clips shared by the cases. The progress classes act from inside a running
 * extraction: they count updates, abort it or press the dialog's button. The last case also
 * compares thread counts before and after the run.
 */
#include "Video/FFmpegFrameGrabber.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <QImage>
#include <QString>

#include <CImg.h>
#include <gtest/gtest.h>

#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "VideoClips.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

namespace {

using Image = FFmpegFrameGrabber::Image;
using Termination = VeskCore::RunSummary::Termination;

// Every decoded frame of a clip, in order.
const FFmpegFrameGrabber::ImageList& decodedFrames(const std::string& clip)
{
    // Decoding 250 frames is slow, so each clip path is decoded once per process. Adding to a
    // std::map does not move its other entries, so references returned earlier stay valid when a
    // further clip is decoded.
    static std::map<std::string, FFmpegFrameGrabber::ImageList> frames;
    auto it = frames.find(clip);
    if (it == frames.end()) {
        FFmpegFrameGrabber grabber;
        FFmpegFrameGrabber::ImageList list;
        // EXPECT, not ASSERT, because ASSERT needs a function returning void. A failed decode is
        // therefore cached as well, and callers check the list's size before they index into it.
        // The sizes 0, 0 keep the frames as they were decoded.
        EXPECT_GT(grabber.readAllFrames(clip, list, 0, 0), 0) << grabber.lastError();
        it = frames.emplace(clip, std::move(list)).first;
    }
    return it->second;
}

// Converting to RGB32 first makes the pixel reads independent of the format stored in the file;
// the channels then go into separate planes, as CImg lays them out. A file that cannot be read
// gives a null QImage of 0 x 0, hence an empty image that matches no decoded frame.
Image loadImage(const QString& path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    Image out(image.width(), image.height(), 1, 3);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out(x, y, 0, 0) = qRed(p);
            out(x, y, 0, 1) = qGreen(p);
            out(x, y, 0, 2) = qBlue(p);
        }
    return out;
}

// The decoded frame the written image is, or -1.
int sourceFrame(const QString& written, const FFmpegFrameGrabber::ImageList& frames)
{
    const Image image = loadImage(written);
    // The sizes are compared first, so frameDifference() gets only images of equal size. Demanding
    // exactly 0 works for PNG, which is lossless; a JPEG could not be traced this way. With
    // several identical frames the earliest index is returned.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (image.width() == frames[i].width() && image.height() == frames[i].height() &&
            FFmpegFrameGrabber::frameDifference(image, frames[i]) == 0.0f)
            return int(i);
    return -1;
}

// Names without their folder, in a set, because directory_iterator gives entries in no fixed
// order. A folder that does not exist throws.
std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The outcome of one run, held by value so that it outlives the grabber that grab() makes for
// itself.
struct GrabRun {
    QList<QString> files;
    VeskCore::RunSummary summary;
};

GrabRun grab(const std::string& clip, const std::string& folder, float fps, int size, int radius, float threshold,
         VeskCore::ProgressBar* progress = nullptr, const QString& extension = "png",
         FFmpegFrameGrabber* reuse = nullptr)
{
    FFmpegFrameGrabber own;
    // Callers pass their own grabber when they need to abort it from a progress display or run it
    // twice; otherwise a fresh one serves this run alone.
    FFmpegFrameGrabber& grabber = reuse ? *reuse : own;
    grabber.setParameters(QString::fromStdString(clip), extension, fps, size, radius, threshold,
                          QString::fromStdString(folder), progress);
    // The result of start() is not looked at: refused parameters show up in the summary, as with
    // the rate of 0 below. Files and summary are read only after wait(), when the run no longer
    // changes them.
    grabber.start();
    grabber.wait();
    return {grabber.savedFrames(), grabber.summary()};
}

// 4:2:0 pictures are scored from their planes, others once converted.
TEST(FFmpegFrameGrabber, KeepsTheOneSharpFrameOfEveryWindow)
{
    for (const std::string& clip : {VideoTest::blurredClip(), VideoTest::blurredClip444()}) {
        SCOPED_TRACE(clip);
        ASSERT_FALSE(clip.empty());
        const auto& frames = decodedFrames(clip);
        // The check also stops here when decoding failed and the cached list is empty or short.
        ASSERT_EQ(frames.size(), 250u);
        VeskTest::TempFolder out("grab");
        // One frame per second at 25 fps makes windows of 25 frames, so 250 frames give 10 files.
        // The sharp frame is the 13th of its window: file 3 must be source frame 25 * 3 + 12 = 87.
        // A threshold of 0 drops no candidate, so the choice within the window is tested alone.
        const GrabRun run = grab(clip, out.dir().string(), 1.0f, 256, 20, 0.0f);
        ASSERT_TRUE(run.summary.succeeded()) << run.summary.line();
        ASSERT_EQ(run.files.size(), 10);
        for (int k = 0; k < run.files.size(); ++k)
            EXPECT_EQ(sourceFrame(run.files[k], frames), 25 * k + 12) << run.files[k].toStdString();
        EXPECT_EQ(filesIn(out.dir()).size(), 10u);
    }
}

// The settings as the user may give them, on the blurred clip.
TEST(FFmpegFrameGrabber, SettingsCases)
{
    const std::string clip = VideoTest::blurredClip();
    ASSERT_FALSE(clip.empty());
    const auto& frames = decodedFrames(clip);
    struct Case {
        const char* name;
        float fps;
        int size, radius;
        float threshold;
        // The source frame of file k is first + k * step.
        int files, first, step;
        // Text that the log must contain; null means the log is not looked at, not that it has to
        // be empty.
        const char* logged;
    };
    // first tells the two ways of choosing apart: 12 when the spectrum finds the sharp frame, 0
    // when the size is 0 and the window's first frame is taken. With two per second a window holds
    // 25 / 2 = 12 whole frames, so file 20, from the leftover, is source frame 20 * 12 = 240.
    const Case cases[] = {
        {"no spectrum: first frame of every window", 1, 0, 20, 0, 10, 0, 25,
         "No Magnitude Image size given. Arbitrary picking the first frame every window."},
        {"size 300 forced to 256", 1, 300, 20, 0, 10, 12, 25,
         "Magnitude Image Size requested (300) is not a power of 2 - forcing to 256"},
        {"small spectrum", 1, 64, 20, 0, 10, 12, 25, nullptr},
        {"radius 0 masks one pixel", 1, 256, 0, 0, 10, 12, 25, nullptr},
        {"radius -5 defaults to 20", 1, 256, -5, 0, 10, 12, 25,
         "-5 is not a valid circle radius value (must be > 0 and <= 100). Defaulting to 20%."},
        {"radius 150 defaults to 20", 1, 256, 150, 0, 10, 12, 25,
         "150 is not a valid circle radius value (must be > 0 and <= 100). Defaulting to 20%."},
        // 12-frame windows: 20 full and a leftover of 10.
        {"two per second", 2, 0, 20, 0, 21, 0, 12, nullptr},
        // Above the clip's rate every frame is its own window.
        {"more than the rate", 50, 0, 20, 0, 250, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTest::TempFolder out("grab");
        // Has to exist before the run, since the messages about corrected settings are logged
        // during it.
        VeskTest::LogCapture log;
        const GrabRun run = grab(clip, out.dir().string(), c.fps, c.size, c.radius, c.threshold);
        ASSERT_TRUE(run.summary.succeeded()) << run.summary.line();
        if (c.logged)
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        ASSERT_EQ(run.files.size(), c.files);
        // Each lookup may compare an image with all 250 frames, so only about ten files are
        // sampled: 21 files are checked in steps of 2, 250 in steps of 25. The minimum of 1 keeps
        // the loop advancing should a case expect fewer than ten files.
        for (int k = 0; k < run.files.size(); k += std::max(1, c.files / 10))
            EXPECT_EQ(sourceFrame(run.files[k], frames), c.first + k * c.step) << k;
    }
    // A rate of 0 gives no window length, so the run is refused as invalid input instead of
    // extracting nothing and reporting success.
    VeskTest::TempFolder out("grab");
    const GrabRun none = grab(clip, out.dir().string(), 0.0f, 256, 20, 5.0f);
    EXPECT_EQ(none.summary.termination, Termination::InvalidInput);
    EXPECT_TRUE(none.files.isEmpty());
    EXPECT_TRUE(filesIn(out.dir()).empty());
}

// A pan slow enough that every second differs from the one before by less
// than the threshold, though the clip moves far over its length.
TEST(FFmpegFrameGrabber, ASlowPanKeepsAFrameWheneverItHasMovedFarEnough)
{
    // A ramp of 0.7 levels per pixel moving 4 pixels a second brightens each pixel by 0.7 * 4 =
    // 2.8 levels a second. It peaks below 0.7 * (319 + 40) = 251.3, so no pixel is clipped at 255
    // and the change is the same all over the picture. FFV1 is lossless and keeps these small
    // steps.
    const std::string clip = VideoTest::makeClip(
        "pan.mkv", "-f lavfi -i color=c=black:s=320x240:r=25:d=10,format=rgb24 "
                   "-vf \"geq=r='0.7*(X+4*T)':g='0.7*(X+4*T)':b='0.7*(X+4*T)',format=bgr0\" -c:v ffv1");
    ASSERT_FALSE(clip.empty());
    VeskTest::TempFolder out("pan");
    // Size 0 takes the first frame of each second, giving ten candidates. Measured against the
    // last kept frame, the change adds up over two seconds and passes the threshold, so candidates
    // 0, 2, 4, 6 and 8 remain. Measured against the candidate just before, it would stay too small
    // and only the first would be left.
    const GrabRun run = grab(clip, out.dir().string(), 1.0f, 0, 20, 5.0f);
    ASSERT_TRUE(run.summary.succeeded()) << run.summary.line();
    // 2.8 levels a second in each channel: every second candidate is kept.
    ASSERT_EQ(run.files.size(), 5) << run.summary.line();
    // Thresholds out of range count as 5; 0 keeps every candidate.
    struct Threshold {
        float value;
        int files;
        const char* logged;
    };
    for (const Threshold& t : {Threshold{150, 5, "150 is not a valid threshold value (must be > 0 and <= 100). Defaulting to 5%."},
                               Threshold{-1, 5, "-1 is not a valid threshold value (must be > 0 and <= 100). Defaulting to 5%."},
                               Threshold{0, 10, nullptr}}) {
        SCOPED_TRACE(t.value);
        VeskTest::TempFolder other("pan_threshold");
        VeskTest::LogCapture log;
        EXPECT_EQ(grab(clip, other.dir().string(), 1.0f, 0, 20, t.value).files.size(), t.files);
        if (t.logged)
            EXPECT_TRUE(log.contains(t.logged)) << log.text();
    }
    // Each kept frame differs enough from the one kept before it.
    for (int k = 1; k < run.files.size(); ++k) {
        // The images come back from PNG files unchanged, so the comparison sees the same pixels as
        // the run did.
        const Image a = loadImage(run.files[k - 1]), b = loadImage(run.files[k]);
        EXPECT_FALSE(FFmpegFrameGrabber::tooSimilar(a, b, 5.0f)) << k;
    }

    // The same on candidates in memory: each step is 3 % of the pixels'
    // range, so every second one is kept; identical ones keep only the first.
    auto shade = [](int level) { return Image(10, 10, 1, 3, (unsigned char)level); };
    // A third of 3 % of 255, because the three channels count together. The int casts turn the
    // shades into 0, 2, 5, 7 and 10. From 0, shade 2 is too close and 5 is far enough (3 * 5 / 255
    // = 5.9 %); from 5, shade 7 is too close and 10 is kept. That leaves three, the second of them
    // with shade 5.
    const float step = 0.03f * 255.0f / 3.0f;
    FFmpegFrameGrabber grabber;
    const auto kept = grabber.removeSimilarFrames(
        {shade(0), shade(int(step)), shade(int(2 * step)), shade(int(3 * step)), shade(int(4 * step))}, 5.0f);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1](0, 0), (unsigned char)int(2 * step));
    // Identical candidates differ by 0, so at 5 just the first is kept, while a threshold of 0
    // switches the filter off and lets even duplicates through.
    EXPECT_EQ(grabber.removeSimilarFrames({shade(9), shade(9), shade(9)}, 5.0f).size(), 1u);
    EXPECT_EQ(grabber.removeSimilarFrames({shade(9), shade(9), shade(9)}, 0.0f).size(), 3u);
    VeskTest::LogCapture log;
    // No candidates is not an exception: the result is empty and the reason goes to the log.
    EXPECT_TRUE(grabber.removeSimilarFrames({}, 5.0f).empty());
    EXPECT_TRUE(log.contains("Post processing failed. No candidate frames given."));
}

TEST(FFmpegFrameGrabber, NamesTheFilesAfterTheVideoUpToItsFirstDot)
{
    const std::string source = VideoTest::blurredClip();
    ASSERT_FALSE(source.empty());
    VeskTest::TempFolder in("site");
    // Two dots tell the rule apart from dropping only the extension, which would give "site.day1"
    // where "site" is expected.
    const std::string clip = in.path("site.day1.mp4");
    std::filesystem::copy_file(source, clip);
    VeskTest::TempFolder out("site_out");
    // Reused, as the add-photos page does: the second run lists its own files.
    FFmpegFrameGrabber grabber;
    // The result of this PNG run is overwritten by the next one; its files are checked through the
    // folder listing below, which must show them untouched by the JPEG run.
    GrabRun run = grab(clip, out.dir().string(), 1.0f, 0, 20, 0.0f, nullptr, "png", &grabber);
    run = grab(clip, out.dir().string(), 1.0f, 0, 20, 0.0f, nullptr, "jpg", &grabber);
    ASSERT_EQ(run.files.size(), 10);
    // Both runs write to the same folder, so it must hold 20 files, ten of each extension, while
    // the second run reports its own ten only.
    std::set<std::string> expected;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(run.files[k].toStdString(), out.path("site_frame" + std::to_string(k) + ".jpg"));
        expected.insert("site_frame" + std::to_string(k) + ".jpg");
        expected.insert("site_frame" + std::to_string(k) + ".png");
    }
    EXPECT_EQ(filesIn(out.dir()), expected);
    // The JPEG files are JPEG.
    std::ifstream jpeg(run.files[0].toStdString(), std::ios::binary);
    // FF D8 is the marker every JPEG file starts with, so a PNG merely named .jpg would fail here.
    // get() returns an int, which keeps 0xFF distinct from the end of the file.
    EXPECT_EQ(jpeg.get(), 0xFF);
    EXPECT_EQ(jpeg.get(), 0xD8);
}

// Clips that cannot be used end with a clear error and leave no file.
TEST(FFmpegFrameGrabber, ABadOrTruncatedClipGivesAnErrorAndNoFiles)
{
    const std::string whole = VideoTest::blurredClip();
    // Copies the streams without encoding them again and moves the MP4 index to the front. Cut
    // later, this file still opens and fails only when its missing data is reached, whereas the
    // ordinary clip loses its index with its end.
    const std::string fastStart = VideoTest::makeClip("faststart.mp4", "-i '" + whole + "' -c copy -movflags +faststart");
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(fastStart.empty());
    VeskTest::TempFolder in("bad");
    // Writes the leading part of a file under a new name and returns the new path; 0.5 keeps the
    // first half of the bytes.
    auto cut = [&](const std::string& from, const std::string& name, double part) {
        std::ifstream file(from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return in.write(name, bytes.substr(0, std::size_t(bytes.size() * part)));
    };
    // A 20000-pixel-wide stream, declared in a Y4M header.
    const std::string wide = in.write("wide.y4m", "YUV4MPEG2 W20000 H16 F25:1 Ip A1:1 C420jpeg\nFRAME\n" +
                                                      std::string(20000 * 16 * 3 / 2, '\x80'));
    struct Case {
        const char* name;
        std::string clip;
        const char* says;
    };
    const Case cases[] = {
        {"index at the end, cut", cut(whole, "cut.mp4", 0.5), "cannot be opened"},
        {"index at the start, cut", cut(fastStart, "cut-faststart.mp4", 0.6), "cannot be decoded"},
        {"not a video", in.write("notes.mp4", "these are notes, not a video\n"), "cannot be opened"},
        {"missing", in.path("missing.mp4"), "cannot be opened"},
        {"frame too wide", wide, "frame size of 20000 x 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTest::TempFolder out("bad_out");
        VeskTest::LogCapture log;
        const GrabRun run = grab(c.clip, out.dir().string(), 1.0f, 256, 20, 5.0f);
        EXPECT_FALSE(run.summary.succeeded());
        // The message has to name the clip as well as the reason, so that a user with several
        // clips knows which one failed.
        EXPECT_NE(run.summary.message.find(c.clip), std::string::npos) << run.summary.message;
        EXPECT_NE(run.summary.message.find(c.says), std::string::npos) << run.summary.message;
        EXPECT_TRUE(log.contains(c.says)) << log.text();
        // The clip cut to 60 % has intact frames before the cut, so a run can get well under way
        // before it fails; even then nothing may be listed or left in the folder.
        EXPECT_TRUE(run.files.isEmpty());
        EXPECT_TRUE(filesIn(out.dir()).empty());
    }
    VeskTest::TempFolder out("bad_out");
    // The output folder is not created on demand: a missing one is refused as invalid input.
    const GrabRun noFolder = grab(whole, out.path("not-there"), 1.0f, 256, 20, 5.0f);
    EXPECT_EQ(noFolder.summary.termination, Termination::InvalidInput);
    EXPECT_NE(noFolder.summary.message.find("directory not writable"), std::string::npos);
}

// Progress on every frame; an abort from it ends the run with no files.
class AbortingProgress : public VeskCore::ProgressBar {
public:
    // abortAt is the number of the update that aborts, counted from 1; 0 matches no update, so the
    // run goes to its end.
    explicit AbortingProgress(FFmpegFrameGrabber* grabber, int abortAt) : mGrabber(grabber), mAbortAt(abortAt) {}
    void start(const char*, bool, bool) override { ++starts; }
    void finish() override { ++finishes; }
    void resetTicks(unsigned int ticks, const char*) override { lastTicks = ticks; }
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override
    {
        // The abort comes from inside the run's own callback, so abort() may only ask for the end:
        // waiting here for the run to finish would never return.
        if (++updates == mAbortAt)
            mGrabber->abort();
    }
    void updateGlobal(const char*) override {}
    // Atomic because the updates may come from another thread than the one reading the counts.
    // lastTicks is a plain number and is read only after the run has ended.
    std::atomic<int> starts{0}, finishes{0}, updates{0};
    unsigned lastTicks = 0;

private:
    FFmpegFrameGrabber* mGrabber;
    int mAbortAt;
};

TEST(FFmpegFrameGrabber, ReportsProgressAndAnAbortLeavesNoFiles)
{
    const std::string clip = VideoTest::blurredClip();
    ASSERT_FALSE(clip.empty());
    // At update 140 five windows of 25 frames are complete and the sixth is under way, so the
    // empty folder shows that finished windows leave no files either.
    for (int abortAt : {0, 140}) {
        SCOPED_TRACE(abortAt);
        FFmpegFrameGrabber grabber;
        // The display must hold the same grabber that grab() is told to reuse; with a grabber of
        // grab()'s own, the abort would reach an object that is not running.
        AbortingProgress progress(&grabber, abortAt);
        VeskTest::TempFolder out("abort");
        // The smallest spectrum with a disc: the scoring's size is not under test.
        const GrabRun run = grab(clip, out.dir().string(), 1.0f, 128, 20, 0.0f, &progress, "png", &grabber);
        EXPECT_EQ(progress.starts, 1);
        EXPECT_EQ(progress.finishes, 1);
        EXPECT_EQ(progress.lastTicks, 250u);
        if (abortAt == 0) {
            EXPECT_TRUE(run.summary.succeeded());
            EXPECT_EQ(progress.updates, 250);
            EXPECT_EQ(run.files.size(), 10);
        } else {
            EXPECT_EQ(run.summary.termination, Termination::Aborted);
            // An exact count: no further frame is reported once the abort has been asked for.
            EXPECT_EQ(progress.updates, abortAt);
            EXPECT_TRUE(run.files.isEmpty());
            EXPECT_TRUE(filesIn(out.dir()).empty());
        }
    }
}

// The progress dialog's abort button reaches a running extraction.
class PressingAbort : public VeskCore::ProgressBar {
public:
    explicit PressingAbort(ProgressBarQt* buttons) : mButtons(buttons) {}
    void start(const char*, bool, bool showButtons) override { buttonsShown = showButtons; }
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override
    {
        // Equality makes this a single press, at the 60th of 250 frames. The display knows just
        // the buttons and not the grabber, so the abort has to travel through ProgressBarQt to
        // reach the run.
        if (++updates == 60)
            mButtons->pressAbort();
    }
    void updateGlobal(const char*) override {}
    bool buttonsShown = false;
    int updates = 0;

private:
    ProgressBarQt* mButtons;
};

TEST(FFmpegFrameGrabber, TheProgressAbortButtonStopsTheRun)
{
    const std::string clip = VideoTest::blurredClip();
    ASSERT_FALSE(clip.empty());
    ProgressBarQt buttons;
    PressingAbort display(&buttons);
    // The run reports to buttons, which passes the calls on to display. Both are locals that
    // outlive the run, since grab() returns only after waiting for it.
    buttons.setDisplay(&display);
    VeskTest::TempFolder out("abort_button");
    const GrabRun run = grab(clip, out.dir().string(), 1.0f, 128, 20, 0.0f, &buttons);
    EXPECT_TRUE(display.buttonsShown);
    EXPECT_EQ(run.summary.termination, Termination::Aborted);
    EXPECT_EQ(display.updates, 60);
    EXPECT_TRUE(filesIn(out.dir()).empty());
}

TEST(FFmpegFrameGrabber, ReadsAllFramesReframedOnABlackCanvas)
{
    const std::string clip = VideoTest::blurredClip();
    ASSERT_FALSE(clip.empty());
    const auto& frames = decodedFrames(clip);
    FFmpegFrameGrabber grabber;
    FFmpegFrameGrabber::ImageList padded, halved;
    // Positive sizes are pixels, with the picture centred: (400 - 320) / 2 = 40 and (260 - 240) /
    // 2 = 10. Source pixel (0, 0) therefore lands on (40, 10) and the last one, (319, 239), on
    // (359, 249).
    ASSERT_EQ(grabber.readAllFrames(clip, padded, 400, 260), 250);
    // Negative sizes are percentages of the source: 50 % of 320 x 240 is 160 x 120. The middle is
    // cut out, not scaled down, so the new corner is source pixel ((320 - 160) / 2, (240 - 120) /
    // 2) = (80, 60).
    ASSERT_EQ(grabber.readAllFrames(clip, halved, -50, -50), 250);
    const Image& source = frames[30];
    EXPECT_EQ(padded[30].width(), 400);
    EXPECT_EQ(padded[30].height(), 260);
    EXPECT_EQ(padded[30](0, 0, 0, 0), 0);
    EXPECT_EQ(padded[30](40, 10, 0, 1), source(0, 0, 0, 1));
    EXPECT_EQ(padded[30](359, 249, 0, 2), source(319, 239, 0, 2));
    EXPECT_EQ(halved[30].width(), 160);
    EXPECT_EQ(halved[30].height(), 120);
    EXPECT_EQ(halved[30](0, 0, 0, 0), source(80, 60, 0, 0));
    FFmpegFrameGrabber::ImageList none;
    // A file that cannot be opened is told by a negative result, apart from a count of frames, and
    // adds nothing to the list.
    EXPECT_EQ(grabber.readAllFrames("/nonexistent/clip.mp4", none, 0, 0), -2);
    EXPECT_TRUE(none.empty());
}

TEST(FFmpegFrameGrabber, PicksTheStrictlySharpestFrameOfAWindow)
{
    const auto& frames = decodedFrames(VideoTest::blurredClip());
    ASSERT_EQ(frames.size(), 250u);
    // An even grey has no detail to score, which makes it the all-zero case.
    const Image flat(64, 48, 1, 3, (unsigned char)90);
    // All-zero scores keep the first; ties keep the earlier of the sharp ones.
    const Image picked = FFmpegFrameGrabber::pickBestFrame({flat, flat}, 256, 20);
    EXPECT_EQ(&picked == &flat, false);
    EXPECT_EQ(FFmpegFrameGrabber::frameDifference(picked, flat), 0.0f);
    Image marked = frames[12];
    marked(0, 0, 0, 0) ^= 1; // a different image, the same score to within a pixel
    // Frame 12 is sharp and its neighbours are blurred. The marked copy follows the original, so
    // taking a later frame on a near tie would return the copy, and the difference would no longer
    // be exactly 0.
    const Image best = FFmpegFrameGrabber::pickBestFrame({frames[11], frames[12], marked, frames[13]}, 256, 20);
    EXPECT_EQ(FFmpegFrameGrabber::frameDifference(best, frames[12]), 0.0f);
}

// Cancelled as it starts, dropped or failed part-way (after some frames
// were written), an extraction leaves no thread behind and no file.
TEST(FFmpegFrameGrabber, EndedPartWayItLeavesNoThreadAndNoFile)
{
    const std::string clip = VideoTest::blurredClip();
    ASSERT_FALSE(clip.empty());
    enum class End { AbortAtStart, Destroy, DisplayThrows };
    const struct {
        const char* name;
        End end;
    } cases[] = {{"aborted right after the start", End::AbortAtStart},
                 {"destroyed while extracting", End::Destroy},
                 {"the progress display throws", End::DisplayThrows}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTest::TempFolder out("grab_part_way");
        // Counted before the grabber starts anything. Without /proc the count is -1 both here and
        // later, and the thread checks then pass without saying anything.
        const int threadsBefore = VideoTest::threadCount();
        VideoTest::HookedProgress display([&](int update) {
            if (c.end == End::DisplayThrows && update == 60)
                throw std::runtime_error("the display is gone");
        });
        // Held by pointer so that one case can destroy it in the middle of a run. It is declared
        // after the display and so goes first, as a running extraction still calls the display.
        auto grabber = std::make_unique<FFmpegFrameGrabber>();
        // Every fifth frame kept and written, scored on the smallest
        // spectrum with a disc.
        grabber->setParameters(QString::fromStdString(clip), "png", 5.0f, 128, 20, 0.0f,
                               QString::fromStdString(out.dir().string()), &display);
        VeskTest::LogCapture log;
        ASSERT_TRUE(grabber->start());
        if (c.end == End::AbortAtStart)
            grabber->abort();
        if (c.end == End::Destroy) {
            // Waiting for the 60th update makes sure the destructor meets a run in progress. It
            // has to end the worker itself, since nobody calls abort() or wait() first.
            ASSERT_TRUE(VeskTest::waitUntil([&] { return display.updates >= 60; }, std::chrono::minutes(1)));
            grabber.reset();
        } else {
            // The limit turns a run that hangs into a failed assertion.
            ASSERT_TRUE(grabber->wait(std::chrono::minutes(1)));
            EXPECT_FALSE(grabber->isRunning());
            const VeskCore::RunSummary summary = grabber->summary();
            if (c.end == End::AbortAtStart) {
                EXPECT_EQ(summary.termination, Termination::Aborted) << summary.line();
            } else {
                // The exception is thrown inside the run. Were it to leave a thread's function,
                // the whole process would end, so the run must catch it and carry its text into
                // the summary and the log.
                EXPECT_TRUE(VideoTest::failedSaying(summary, clip + " could not be processed: the display is gone."));
                EXPECT_TRUE(log.contains("the display is gone")) << log.text();
            }
            EXPECT_TRUE(grabber->savedFrames().isEmpty());
            EXPECT_EQ(display.finishes, 1);
            // Its own threads and those of the codec are gone with the run.
            EXPECT_TRUE(VideoTest::threadsBackTo(threadsBefore));
            // Destroyed only after the thread count was checked, which shows that the threads end
            // with the run and not just with the object.
            grabber.reset();
        }
        EXPECT_TRUE(filesIn(out.dir()).empty());
        EXPECT_TRUE(VideoTest::threadsBackTo(threadsBefore));
    }
}

} // namespace
