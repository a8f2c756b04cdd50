#pragma once
// Waiting on conditions instead of fixed sleeps: a test that acts when a
// condition holds (a run has started, its threads have stopped working)
// neither passes because a sleep was too short for a slow machine to get
// anywhere, nor wastes the sleep on a fast one.
//
//   ASSERT_TRUE(VeskTest::waitUntil([&] { return log.contains("Detecting Keypoints ("); }, std::chrono::minutes(2)));
//   ASSERT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(1)));
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VeskTest {

// Polls the condition every `poll` until it holds (true) or `limit` has
// passed (false, after one last look).
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll = std::chrono::milliseconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

// True when every thread of this process other than the calling one sleeps
// (state S in /proc/self/task/<id>/stat: blocked on a lock, a condition, a
// timed sleep); false when one runs, waits for the disk, or the states
// cannot be read (a system without /proc).
inline bool otherThreadsSleep()
{
    const long self = static_cast<long>(::syscall(SYS_gettid));
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool asleep = true;
    int others = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9' || std::atol(entry->d_name) == self)
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string text;
        if (!std::getline(stat, text))
            continue; // the thread has ended
        // "tid (name) S ...": the name may hold spaces and parentheses.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size()) {
            asleep = false;
            break;
        }
        ++others;
        if (text[close + 2] != 'S') {
            asleep = false;
            break;
        }
    }
    ::closedir(tasks);
    return asleep && others > 0;
}

// Waits until the other threads have been seen asleep at `looks`
// consecutive looks `poll` apart (a thread that wakes briefly, as a timed
// wait does, breaks the series); false when that has not happened within
// `limit` or when `stop` holds first.
template <class Stop>
bool waitUntilOtherThreadsSleep(std::chrono::milliseconds limit, Stop stop, int looks = 10,
                                std::chrono::milliseconds poll = std::chrono::milliseconds(20))
{
    int series = 0;
    return waitUntil(
               [&] {
                   if (stop())
                       return true;
                   series = otherThreadsSleep() ? series + 1 : 0;
                   return series >= looks;
               },
               limit, poll) &&
           !stop();
}

inline bool waitUntilOtherThreadsSleep(std::chrono::milliseconds limit)
{
    return waitUntilOtherThreadsSleep(limit, [] { return false; });
}

} // namespace VeskTest
