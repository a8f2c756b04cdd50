#pragma once
// Clips for the video tests, made once per test program with the ffmpeg
// command-line tool in a temporary folder removed at exit, a look at
// written files with ffprobe, the process's thread count and a progress
// display that runs a hook on every update.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <dirent.h>
#include <gtest/gtest.h>

#include "VeskCore/ProgressBar.h"
#include "VeskCore/RunSummary.h"
#include "support/ExternalTools.h"
#include "support/Waiting.h"

namespace VideoTest {

inline const std::filesystem::path& clipFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            path = std::filesystem::temp_directory_path() / ("vesk_video_clips_" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

// Runs ffmpeg with the arguments, writing `name` in the clip folder once;
// returns its path, empty when ffmpeg failed (its output in `log`).
inline std::string makeClip(const std::string& name, const std::string& arguments, std::string* log = nullptr)
{
    const std::filesystem::path path = clipFolder() / name;
    if (std::filesystem::exists(path))
        return path.string();
    int status = 0;
    const std::string output =
        VeskTest::runCommand("ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + path.string() + "'", status);
    if (log)
        *log = output;
    if (status != 0) {
        std::filesystem::remove(path);
        return {};
    }
    return path.string();
}

// 10 s of testsrc2 at 25 fps, 320 x 240, lossless H.264 in MP4, blurred
// except in frames 12, 37, 62, ... (the middle of every 1 s window).
inline std::string blurredClip(const std::string& name = "blurred.mp4")
{
    return makeClip(name, "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 "
                          "-vf \"boxblur=luma_radius=6:luma_power=2:enable='not(eq(mod(n\\,25)\\,12))'\" "
                          "-c:v libx264 -qp 0 -pix_fmt yuv420p");
}

// The same in 4:4:4, lossless FFV1 in Matroska.
inline std::string blurredClip444()
{
    return makeClip("blurred444.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=10 "
                                      "-vf \"boxblur=luma_radius=6:luma_power=2:enable='not(eq(mod(n\\,25)\\,12))'\" "
                                      "-c:v ffv1 -pix_fmt yuv444p");
}

// ffprobe's answer for one entry of the first video stream (count_frames
// for nb_read_frames), or of the format ("format=format_name").
inline std::string probe(const std::string& file, const std::string& entry)
{
    int status = 0;
    const bool format = entry.rfind("format=", 0) == 0;
    std::string out = VeskTest::runCommand(
        "ffprobe -v error " + std::string(format ? "" : "-count_frames -select_streams v:0 ") + "-show_entries " +
            (format ? entry : "stream=" + entry) + " -of default=noprint_wrappers=1:nokey=1 '" + file + "'",
        status);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return status == 0 ? out : "ffprobe failed: " + out;
}

// The threads of this process (-1 without /proc). A thread is started and
// joined before the first count: a sanitizer's own thread, which comes with
// the process's first thread, is then in every count.
inline int threadCount()
{
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        count += entry->d_name[0] >= '0' && entry->d_name[0] <= '9';
    ::closedir(tasks);
    return count;
}

// Whether the thread count falls back to `before` within 10 s, else how
// many there are.
inline ::testing::AssertionResult threadsBackTo(int before)
{
    if (VeskTest::waitUntil([&] { return threadCount() <= before; }, std::chrono::seconds(10)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << threadCount() << " threads, " << before << " before";
}

// Whether the run failed, its message holding `reason`.
inline ::testing::AssertionResult failedSaying(const VeskCore::RunSummary& summary, const std::string& reason)
{
    if (summary.termination == VeskCore::RunSummary::Termination::Failed &&
        summary.message.find(reason) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << summary.line();
}

// Counts the updates and calls the hook with each one's number, on the
// updating thread.
class HookedProgress : public VeskCore::ProgressBar {
public:
    explicit HookedProgress(std::function<void(int)> onUpdate = {}) : mOnUpdate(std::move(onUpdate)) {}
    void start(const char*, bool, bool) override { ++starts; }
    void finish() override { ++finishes; }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override
    {
        const int number = ++updates;
        if (mOnUpdate)
            mOnUpdate(number);
    }
    void updateGlobal(const char*) override {}
    std::atomic<int> starts{0}, finishes{0}, updates{0};

private:
    std::function<void(int)> mOnUpdate;
};

} // namespace VideoTest
