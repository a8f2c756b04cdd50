/*
 * Resolves how many threads parallel work may use and converts text between UTF-8 and wide
 * strings. workerThreads() looks first at the thread-local budget, then at the process-wide count
 * once one is set, then at defaultThreads(), which combines CPU affinity with OMP_NUM_THREADS. The
 * setters also pass the count to OpenMP, which keeps it per thread, so other threads pick it up
 * through applyToThisThread(). The converters answer input they reject with an empty string.
 */
#include "VeskCore/Threads/Threads.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace VeskCore {

namespace Threads {

namespace {
std::atomic<int> gNumThreads{1};
// Set once a setter has been called: workerThreads then follows the record.
std::atomic<bool> gSet{false};
// A thread's own budget (0: none).
thread_local int tBudget = 0;
} // namespace

int getNumThreads() { return gNumThreads.load(); }

// An n below 1 leaves OpenMP's count alone but is still recorded, and clears gSet, so
// workerThreads() goes back to the default.
void setNumThreads(int n)
{
    if (n > 0)
        omp_set_num_threads(n);
    gNumThreads.store(n);
    gSet.store(n > 0);
}

void setMaxNumThreads()
{
    const int n = defaultThreads();
    omp_set_num_threads(n);
    gNumThreads.store(n);
    gSet.store(true);
}

int availableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const int n = static_cast<int>(std::thread::hardware_concurrency());
    return n > 0 ? n : 1;
}

int defaultThreads()
{
    const int cpus = availableCpus();
    const char* limit = std::getenv("OMP_NUM_THREADS");
    if (!limit || !*limit)
        return cpus;
    char* end = nullptr;
    const long n = std::strtol(limit, &end, 10);
    // "4" or the first level of a list such as "4,2"; anything else is ignored.
    if (end == limit || (*end != '\0' && *end != ',') || n < 1)
        return cpus;
    // With 16 CPUs, "4,2" gives 4 and "64" gives 16. A number too large for long is clamped by
    // strtol and ends up as the CPU count.
    return static_cast<int>(std::min<long>(n, cpus));
}

int workerThreads()
{
    if (tBudget > 0)
        return tBudget;
    const int n = gNumThreads.load();
    // gNumThreads starts at 1, so without the gSet test a process that never set a count would be
    // held to one thread.
    return gSet.load() && n > 0 ? n : defaultThreads();
}

void applyToThisThread() { omp_set_num_threads(workerThreads()); }

void applyToThisThread(int n)
{
    // The budget must be stored first, since the call below reads it through workerThreads().
    tBudget = n > 0 ? n : 0;
    applyToThisThread();
}

void sleep(unsigned int ms)
{
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

int waitWhile(const std::atomic<bool>* flag, unsigned int periodMs)
{
    // A null flag counts as clear and returns at once.
    while (flag && flag->load(std::memory_order_acquire))
        sleep(periodMs);
    return 0;
}

} // namespace Threads

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned c = s[i];
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a character. 0xC3 0xA9: 0xC3 >> 5 is 6, so one follows, and (3 << 6) | 0x29
        // = 0xE9.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Rejects a sequence cut off by the end of the text before its continuation bytes are
        // read.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n)
            return std::wstring(); // not valid UTF-8
        std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const unsigned cc = s[i + k];
            if ((cc & 0xC0) != 0x80)
                return std::wstring();
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp > 0x10FFFF)
            return std::wstring(); // beyond Unicode
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string wideToUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        // wchar_t may be signed; as unsigned, a negative value becomes huge and falls into the
        // rejecting branch.
        const std::uint32_t cp = static_cast<std::uint32_t>(wc);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x110000) {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            return std::string();
        }
    }
    return out;
}

std::string toShortPathString(const std::wstring& path)
{
    const std::string utf8 = wideToUtf8(path);
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (utf8.empty() || !std::filesystem::exists(utf8, ec))
        return std::string();
    return utf8;
}

std::wstring toLongPath(const std::wstring& path) { return path; }

} // namespace VeskCore
