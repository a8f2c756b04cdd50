/*
 * Turns a fatal signal or an uncaught exception into a dump file, then runs the report program in
 * place of the process. install() fills the fixed global buffers and the argument array before the
 * handlers go in; the handler reads them through writeDump() and runReport(). appendLog() feeds a
 * ring of recent log text, which writeDump() copies out last. The setup calls share gSetupMutex,
 * which the handler does not take, since a crash may come while it is held.
 */
#include "Platform/CrashSignals.h"

#include "Platform/SystemInfo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Platform {
namespace {

constexpr std::size_t kPathSize = 4096;
constexpr std::size_t kRingSize = 16384;
constexpr int kMaxArguments = 16;
constexpr std::size_t kArgumentSize = 1024;

char gDumpPath[kPathSize];
char gVersion[64];
char gProgram[kPathSize];
char gArguments[kMaxArguments][kArgumentSize];
bool gArgumentIsDump[kMaxArguments];
int gArgumentCount = 0;
// Room for the program, up to 16 arguments and the closing null that execv() needs.
char* gArgv[kMaxArguments + 2];

char gRing[kRingSize];
std::atomic<std::size_t> gRingEnd{0}; // total bytes ever appended

std::atomic<int> gCrashing{0};
std::atomic<int> gInheritedFd{-1};
std::once_flag gInstalled;
std::mutex gSetupMutex;

// Cuts a text that does not fit and still ends it with a zero: a 100-byte version leaves its first
// 63 bytes in gVersion.
void copyText(char* target, std::size_t size, const std::string& text)
{
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

void put(int fd, const char* text)
{
    std::size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t written = ::write(fd, text, n);
        if (written <= 0)
            return;
        text += written;
        n -= static_cast<std::size_t>(written);
    }
}

// Fills the buffer from its end, because the lowest digit comes out first: 255 in base 16 becomes
// "ff". The do loop runs once even for 0, which prints as "0".
void putNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int i = 31;
    digits[i] = 0;
    do {
        unsigned d = static_cast<unsigned>(value % base);
        digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && i > 0);
    put(fd, digits + i);
}

void putRing(int fd)
{
    std::size_t end = gRingEnd.load();
    // Once the ring has wrapped, the oldest kept byte is kRingSize before the end. With end 20000,
    // begin is 3616: the first write takes 12768 bytes up to the ring's edge, the second the 3616
    // bytes from its start.
    std::size_t begin = end > kRingSize ? end - kRingSize : 0;
    for (std::size_t i = begin; i < end;) {
        std::size_t at = i % kRingSize;
        std::size_t n = end - i;
        if (at + n > kRingSize)
            n = kRingSize - at;
        ssize_t written = ::write(fd, gRing + at, n);
        if (written <= 0)
            return;
        i += static_cast<std::size_t>(written);
    }
}

void handler(int signal, siginfo_t* info, void*)
{
    if (gCrashing.exchange(1) != 0) {
        for (;;)
            ::pause();
    }
    // The faulting address exists only for faults the kernel raised.
    CrashSignals::writeDump(signal, info && info->si_code > 0 ? info->si_addr : nullptr);
    CrashSignals::runReport();
}

void onTerminate()
{
    // An exception nobody caught: the abort signal writes the dump.
    std::abort();
}

void installHandlers()
{
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &action, nullptr);
    std::set_terminate(onTerminate);

    // Loads the unwinder now, outside any handler.
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        writeStackTrace(fd);
        ::close(fd);
    }
}

void buildArgv()
{
    int n = 0;
    gArgv[n++] = gProgram;
    // A dump argument points at gDumpPath itself, so a path set later by setDumpPath() reaches the
    // report program without rebuilding the array.
    for (int i = 0; i < gArgumentCount; ++i)
        gArgv[n++] = gArgumentIsDump[i] ? gDumpPath : gArguments[i];
    gArgv[n] = nullptr;
}

} // namespace

void CrashSignals::install(const std::string& dumpPath, const std::string& version, const std::string& reportProgram,
                           const std::vector<std::string>& reportArguments)
{
    {
        std::lock_guard<std::mutex> lock(gSetupMutex);
        copyText(gDumpPath, kPathSize, dumpPath);
        copyText(gVersion, sizeof gVersion, version);
        copyText(gProgram, kPathSize, reportProgram);
        gArgumentCount = 0;
        for (const std::string& a : reportArguments) {
            if (gArgumentCount == kMaxArguments)
                break;
            gArgumentIsDump[gArgumentCount] = a == "%DUMP%";
            copyText(gArguments[gArgumentCount], kArgumentSize, a);
            ++gArgumentCount;
        }
        buildArgv();
    }
    // Comes after the buffers are filled, so that a signal caught at once already finds its path
    // and program.
    std::call_once(gInstalled, installHandlers);
}

void CrashSignals::setDumpPath(const std::string& dumpPath)
{
    std::lock_guard<std::mutex> lock(gSetupMutex);
    copyText(gDumpPath, kPathSize, dumpPath);
}

void CrashSignals::setInheritedDescriptor(int fd) { gInheritedFd = fd; }

std::string CrashSignals::dumpPath()
{
    std::lock_guard<std::mutex> lock(gSetupMutex);
    return gDumpPath;
}

void CrashSignals::appendLog(const char* text)
{
    if (!text)
        return;
    std::size_t n = std::strlen(text);
    std::size_t end = gRingEnd.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i)
        gRing[(end + i) % kRingSize] = text[i];
    // Stored after the bytes are in place, so a reader that sees the new end also sees the text
    // before it.
    gRingEnd.store(end + n);
}

bool CrashSignals::writeDump(int signal, const void* address, const char* reason)
{
    if (gDumpPath[0] == 0)
        return false;
    // O_EXCL lets the first dump win: if the file exists, open() fails with EEXIST and the result
    // is still true.
    int fd = ::open(gDumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST;
    put(fd, "Crash dump\nversion: ");
    put(fd, gVersion);
    put(fd, "\nsignal: ");
    putNumber(fd, static_cast<unsigned long long>(signal), 10);
    if (reason) {
        put(fd, "\nreason: ");
        put(fd, reason);
    }
    put(fd, "\naddress: 0x");
    putNumber(fd, reinterpret_cast<unsigned long long>(address), 16);
    put(fd, "\nstack:\n");
    writeStackTrace(fd);
    put(fd, "log:\n");
    putRing(fd);
    put(fd, "\n");
    ::fsync(fd);
    ::close(fd);
    return true;
}

void CrashSignals::runReport()
{
    if (gProgram[0] != 0) {
        sigset_t all;
        // The set is empty despite its name. The signal being handled is blocked during its
        // handler and execv() keeps the mask, so without this the report program would start with
        // that signal blocked.
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        int fd = gInheritedFd.load();
        // Clears close-on-exec, so the descriptor stays open across execv().
        if (fd >= 0)
            ::fcntl(fd, F_SETFD, 0);
        ::execv(gProgram, gArgv);
    }
    ::_exit(1);
}

} // namespace Platform
