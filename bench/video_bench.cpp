// The frame grabber on a 60 s 1080p H.264 clip (25 fps, one frame kept per
// second) beside `ffmpeg -vf thumbnail=25` writing one PNG per window of the
// same size, and the recorder on 1000 frames of 1080p into MP4 (H.264)
// beside the ffmpeg program encoding the same raw BGR frames, read from a
// pipe, with the same codec, bit rate, quantiser range and group length.
// Each run is a child process of its own: wall time and peak memory.
// Goals: grabber <= 1.0 x ffmpeg and peak memory <= 500 MB; recorder
// <= 1.0 x ffmpeg.
#include "ChildProcessMeasure.h"
#include "Video/FFmpegFrameGrabber.h"
#include "Video/FFmpegVideoRecorder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include <signal.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Plain values without pointers, since an address from a child process would mean nothing in its
// parent. ok starts as false, so a run that returns early counts as failed.
struct Measure {
    bool ok = false;
    double seconds = 0.0;
    int count = 0;
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The command's wall time and peak memory, in a child process.
ChildOutcome<Measure> runCommand(const std::string& command)
{
    return measureInChild<Measure>([&] {
        Measure m;
        const auto start = Clock::now();
        // std::system waits for the command, so the time includes starting the shell. Only exit
        // status 0 counts as success. The count stays 0 here, for the caller to fill in from the
        // files written.
        m.ok = std::system(command.c_str()) == 0;
        m.seconds = since(start);
        return m;
    });
}

// Looks at the folder's own entries and not into subfolders. The folder must exist, or the
// iterator throws.
int countFiles(const fs::path& folder)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.is_regular_file();
    return n;
}

// One of 25 frames of a moving pattern, BGR, 1920 x 1080.
std::vector<unsigned char> patternFrame(int k, int width, int height)
{
    std::vector<unsigned char> frame(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stored from the top without padding, three bytes a pixel: at width 1920,
            // the pixel x = 2, y = 1 starts at byte (1920 + 2) * 3 = 5766.
            unsigned char* p = &frame[(std::size_t(y) * width + x) * 3];
            // The casts keep the low eight bits, so the values wrap into bands. For k = 1 at x = y
            // = 0, blue is 8 and red is 1217200 >> 10 = 1188, stored as 164. Green doesn't depend
            // on k and stays still from frame to frame.
            p[0] = (unsigned char)((x + 8 * k) ^ y);
            p[1] = (unsigned char)((x * y) >> 8);
            p[2] = (unsigned char)(((x - 960) * (x - 960) + (y - 540) * (y - 540) + 4000 * k) >> 10);
        }
    return frame;
}

void row(const char* name, const ChildOutcome<Measure>& o, const char* unit)
{
    std::printf("| %-44s | %8.2f | %8.0f | %5d %-6s | %s\n", name, o.measure.seconds, o.peakMiB, o.measure.count, unit,
                o.measure.ok ? "" : "FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    fs::path folder = fs::temp_directory_path() / "vesk_video_bench";
    int seconds = 60;
    int frames = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--folder"))
            folder = argv[i + 1];
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
    }
    fs::create_directories(folder);
    const int width = 1920, height = 1080, fps = 25;
    // The length is part of the name, so a run with other --seconds makes its own clip, while a
    // clip already in the folder is used again. Making it is outside the measured runs.
    const fs::path clip = folder / ("clip" + std::to_string(seconds) + ".mp4");
    if (!fs::exists(clip)) {
        std::printf("making the %d s clip %s\n", seconds, clip.c_str());
        const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=" +
                                 std::to_string(seconds) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
                                 clip.string() + "'";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "video_bench: ffmpeg could not make the clip\n");
            return 1;
        }
    }

    // Grabber and thumbnail filter, each into a fresh folder.
    const fs::path ours = folder / "grabber", theirs = folder / "thumbnail";
    // Emptied first because countFiles() counts whatever lies in the folder, and images from an
    // earlier, longer run would be added to the result.
    for (const fs::path& f : {ours, theirs}) {
        fs::remove_all(f);
        fs::create_directories(f);
    }
    const auto grabbed = measureInChild<Measure>([&] {
        Measure m;
        FFmpegFrameGrabber grabber;
        grabber.setParameters(QString::fromStdString(clip.string()), "png", 1.0f, 256, 20, 5.0f,
                              QString::fromStdString(ours.string()), nullptr);
        // The clock starts after the parameters are set. The summary and the saved frames are read
        // only after wait() has returned.
        const auto start = Clock::now();
        grabber.start();
        grabber.wait();
        m.seconds = since(start);
        m.ok = grabber.summary().succeeded();
        m.count = grabber.savedFrames().size();
        return m;
    });
    // Not const, as the count is added below. The variable frame rate mode keeps ffmpeg from
    // repeating images to fill the gaps the filter leaves: 60 s at 25 fps are 1500 frames, so 60
    // windows and 60 images.
    auto thumbnails = runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + clip.string() +
                                 "' -vf thumbnail=" + std::to_string(fps) + " -fps_mode vfr '" +
                                 (theirs / "clip_frame%d.png").string() + "'");
    thumbnails.measure.count = countFiles(theirs);

    // Recorder and the ffmpeg program on the same raw frames.
    std::vector<std::vector<unsigned char>> pattern;
    // Built before either encoder runs, so making the pattern costs neither of them time. Both go
    // through these 25 frames in a cycle, frame 25 being frame 0 again.
    for (int k = 0; k < 25; ++k)
        pattern.push_back(patternFrame(k, width, height));
    const fs::path recorded = folder / "recorder.mp4", encoded = folder / "ffmpeg.mp4";
    const auto recording = measureInChild<Measure>([&] {
        Measure m;
        FFmpegVideoRecorder recorder;
        recorder.fileName = recorded.string();
        recorder.setBitRate(400000);
        recorder.setQuality(1.0f);
        const auto start = Clock::now();
        if (!recorder.open(width, height, 24, fps))
            return m;
        bool ok = true;
        // addFrame() stands before && so that it is called for every frame, even after one has
        // failed; ok then stays false.
        for (int k = 0; k < frames; ++k)
            ok = recorder.addFrame(pattern[k % pattern.size()].data()) && ok;
        // close() comes first in the expression, so the file is closed even after a failed frame,
        // and it comes before the clock is read, so finishing the file is part of the time.
        m.ok = recorder.close() && ok;
        m.seconds = since(start);
        m.count = frames;
        return m;
    });
    // Never opened: it only supplies the rate tolerance and minimum quantiser for the command
    // below. Its bit rate and quality must equal those of the measured recorder, or the two
    // encoders would work to different limits.
    FFmpegVideoRecorder settings;
    settings.setBitRate(400000);
    settings.setQuality(1.0f);
    // Frame size, rate and bit rate are written out as text here, so they must change together
    // with width, height, fps and the recorder's setBitRate().
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgr24 -s 1920x1080 -r 25 -i - -c:v libx264 "
        "-pix_fmt yuv420p -b:v 400000 -bt " + std::to_string(settings.bitRateTolerance(fps)) + " -qmin " +
        std::to_string(settings.minimumQuantiser()) + " -qmax 51 -g 12 '" + encoded.string() + "'";
    const auto piped = measureInChild<Measure>([&] {
        Measure m;
        const auto start = Clock::now();
        // If ffmpeg exits early, writing to the pipe would otherwise end this process by signal.
        // Ignored, the signal leaves fwrite to return a short count, and the run is reported as
        // failed.
        signal(SIGPIPE, SIG_IGN);
        FILE* pipe = popen(command.c_str(), "w");
        if (!pipe)
            return m;
        bool ok = true;
        for (int k = 0; k < frames && ok; ++k) {
            const auto& frame = pattern[k % pattern.size()];
            ok = std::fwrite(frame.data(), 1, frame.size(), pipe) == frame.size();
        }
        // pclose() waits until ffmpeg has encoded what is left and gives its exit status. It is
        // called before ok is looked at and before the clock is read, so the pipe is closed after
        // a short write too and the last frames are timed.
        m.ok = pclose(pipe) == 0 && ok;
        m.seconds = since(start);
        m.count = frames;
        return m;
    });

    std::printf("\n| %-44s | %8s | %8s | %-12s |\n", "step", "seconds", "peak MiB", "output");
    std::printf("|%s|\n", std::string(86, '-').c_str());
    row(("grabber, " + std::to_string(seconds) + " s 1080p H.264, 1 per 25 frames").c_str(), grabbed, "PNGs");
    row("ffmpeg -vf thumbnail=25", thumbnails, "PNGs");
    row(("recorder, " + std::to_string(frames) + " frames 1080p to H.264").c_str(), recording, "frames");
    row("ffmpeg, the same raw frames through a pipe", piped, "frames");
    // A ratio below 1 means that the grabber took less time: 3 s against 4 s prints 0.75.
    std::printf("\ngrabber / ffmpeg: %.2f x (goal <= 1.0 x); grabber peak %.0f MiB (goal <= 500 MB)\n",
                grabbed.measure.seconds / thumbnails.measure.seconds, grabbed.peakMiB);
    std::printf("recorder / ffmpeg: %.2f x (goal <= 1.0 x)\n", recording.measure.seconds / piped.measure.seconds);
    // The exit status tells whether all four runs succeeded. Missing a printed goal doesn't change
    // it.
    return grabbed.measure.ok && thumbnails.measure.ok && recording.measure.ok && piped.measure.ok ? 0 : 1;
}
