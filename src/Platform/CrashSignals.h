#pragma once
// The process's crash handler: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// (std::terminate ends in the last) are caught on an alternate signal stack.
// The handler writes one dump file with async-signal-safe calls only (the
// signal, the faulting address, the version, the crashing thread's stack and
// the last log text from a pre-allocated ring) and then replaces the process
// image with the report program, or exits with 1 when there is none. A
// second crashing thread waits for good while the first one reports.
//
// Everything the handler needs is copied into fixed buffers beforehand; an
// existing dump is never overwritten.
#include <string>
#include <vector>

namespace Platform {

class CrashSignals {
public:
    // Installs the handlers (once; later calls only update the values).
    // reportProgram empty: no report image, the process exits with 1.
    // reportArguments follow the program's name; the text "%DUMP%" stands
    // for the dump path.
    static void install(const std::string& dumpPath, const std::string& version, const std::string& reportProgram,
                        const std::vector<std::string>& reportArguments);
    static void setDumpPath(const std::string& dumpPath);
    // A descriptor the report image inherits (the instance lock); -1: none.
    static void setInheritedDescriptor(int fd);
    static std::string dumpPath();

    // Keeps the latest log text for the dump (called under the logger's lock).
    static void appendLog(const char* text);

    // Writes the dump unless one exists; true when a dump exists afterwards.
    // Safe in a signal handler.
    // reason: a text for crashes that are no signal (may be null).
    static bool writeDump(int signal, const void* address, const char* reason = nullptr);

    // Runs the report image now (as the handler does after the dump); exits
    // with 1 when it cannot.
    [[noreturn]] static void runReport();
};

} // namespace Platform
