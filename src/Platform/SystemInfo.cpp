/*
 * Reads facts about the machine and the process from /proc, the processor, the scheduler and the
 * dynamic loader. The two memory queries copy a replaceable provider under one shared mutex, call
 * the copy after unlocking, and read /proc/meminfo when no provider is set. Stack traces come in
 * two forms: one builds strings for normal use, the other writes straight to a descriptor.
 */
#include "Platform/SystemInfo.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace Platform {

namespace {

std::mutex& providerMutex()
{
    // A function-local static is built on first use, so a provider can be installed even during
    // another file's static initialisation.
    static std::mutex m;
    return m;
}

MemoryProvider& provider()
{
    static MemoryProvider p;
    return p;
}

std::uint64_t readProcMeminfo()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return 0;
    std::stringstream ss;
    ss << in.rdbuf();
    return parseMemAvailable(ss.str());
}

} // namespace

std::uint64_t parseMemAvailable(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 13, "MemAvailable:") != 0)
            continue;
        // "MemAvailable:    2048 kB" leaves "    2048 kB" here; the stream skips the blanks and
        // the result is 2048 * 1024 = 2097152 bytes.
        std::istringstream fields(line.substr(13));
        unsigned long long value = 0;
        std::string unit;
        if (!(fields >> value))
            return 0;
        fields >> unit;
        if (unit == "kB")
            return static_cast<std::uint64_t>(value) * 1024u;
        // A number without the kB unit is taken as bytes already.
        return value;
    }
    return 0;
}

std::uint64_t availablePhysicalMemory()
{
    // The provider runs outside the lock, so it may itself call setMemoryProvider() without
    // deadlocking on the non-recursive mutex.
    MemoryProvider p;
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        p = provider();
    }
    return p ? p() : readProcMeminfo();
}

void setMemoryProvider(MemoryProvider p)
{
    std::lock_guard<std::mutex> lock(providerMutex());
    provider() = std::move(p);
}

namespace {

MemoryProvider& totalProvider()
{
    static MemoryProvider p;
    return p;
}

std::uint64_t readMemTotal()
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    // When the file cannot be opened, getline fails at once and the result is 0.
    while (std::getline(in, line)) {
        if (line.compare(0, 9, "MemTotal:") != 0)
            continue;
        std::istringstream fields(line.substr(9));
        unsigned long long value = 0;
        std::string unit;
        if (!(fields >> value))
            return 0;
        fields >> unit;
        return unit == "kB" ? static_cast<std::uint64_t>(value) * 1024u : value;
    }
    return 0;
}

} // namespace

std::uint64_t totalPhysicalMemory()
{
    MemoryProvider p;
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        p = totalProvider();
    }
    return p ? p() : readMemTotal();
}

void setTotalMemoryProvider(MemoryProvider p)
{
    std::lock_guard<std::mutex> lock(providerMutex());
    totalProvider() = std::move(p);
}

std::string fileVersion(const std::string& path)
{
    if (path.empty())
        return std::string();
    std::ifstream in(path + ".version");
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    // Drops the carriage return that a side file with Windows line ends leaves behind.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool hasSse42()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2") != 0;
#else
    return false;
#endif
}

bool hasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
#else
    return false;
#endif
}

int usableCpuCount()
{
    // A mask of 1024 CPUs first, larger ones while the kernel's is larger.
    for (int cpus = 1024; cpus <= 65536; cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
        CPU_ZERO_S(size, set);
        // The kernel answers EINVAL when the buffer is smaller than its own mask, and then the
        // next size is tried: 1024, 4096, 16384, 65536.
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0 && count > 0)
            return count;
        if (rc != 0 && errno != EINVAL)
            break;
    }
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown.
    return n > 0 ? static_cast<int>(n) : 1;
}

void setCurrentThreadName(const char* name)
{
    if (!name)
        return;
    // Linux limits a thread name to 16 bytes with its terminator and rejects longer ones, so the
    // name is cut first. strncpy adds no terminator when it fills its limit, hence the explicit
    // one.
    char shortName[16];
    std::strncpy(shortName, name, sizeof shortName - 1);
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

std::string currentThreadName()
{
    char name[64] = {0};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return std::string();
    return name;
}

bool captureStackTrace(std::vector<StackFrame>& frames, int skip)
{
    frames.clear();
    void* addresses[256];
    int count = backtrace(addresses, 256);
    if (count <= 0)
        return false;
    // Entry 0 is this function itself, so skip 0 starts at the direct caller and skip 1 at that
    // function's caller.
    for (int i = skip + 1; i < count; ++i) {
        StackFrame frame;
        frame.address = reinterpret_cast<std::uintptr_t>(addresses[i]);
        Dl_info info;
        // An address that belongs to no loaded module still yields a frame, with just its address
        // filled in.
        if (dladdr(addresses[i], &info) != 0) {
            if (info.dli_fname)
                frame.module = info.dli_fname;
            frame.offset = frame.address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            if (info.dli_sname) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                // C functions have no mangled name, so demangling fails and the raw symbol is
                // kept.
                frame.symbol = (status == 0 && demangled) ? demangled : info.dli_sname;
                // The demangled text is allocated with malloc and belongs to the caller; free
                // accepts the null of a failed call.
                std::free(demangled);
            }
        }
        frames.push_back(std::move(frame));
    }
    return !frames.empty();
}

void writeStackTrace(int fd)
{
    // The addresses stay in a fixed stack array and backtrace_symbols_fd allocates nothing, so a
    // damaged heap does not stop the output.
    void* addresses[128];
    int count = backtrace(addresses, 128);
    if (count > 0)
        backtrace_symbols_fd(addresses, count, fd);
}

} // namespace Platform
