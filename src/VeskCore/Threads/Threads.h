#pragma once
// Process-wide thread count, polling waits and text conversions.
#include <atomic>
#include <string>

namespace VeskCore {
namespace Threads {

int getNumThreads();
// Sets the OpenMP thread count for later parallel regions and records n.
void setNumThreads(int n);
inline void setThreadCount(int n) { setNumThreads(n); }
// Uses every CPU the process may run on (defaultThreads).
void setMaxNumThreads();
// The CPUs of the process's affinity mask (sched_getaffinity), at least 1;
// the hardware concurrency when the mask cannot be read.
int availableCpus();
// availableCpus, at most OMP_NUM_THREADS when the environment sets it: a
// user's OpenMP limit bounds the default budget too.
int defaultThreads();
// The thread budget every stage keeps to, OpenMP regions and thread pools
// alike: the calling thread's own (applyToThisThread(n)), else the count
// last set with setNumThreads (or setMaxNumThreads), else defaultThreads.
int workerThreads();
// Makes the calling thread's later OpenMP regions use workerThreads(): the
// OpenMP thread count is per thread, so every thread that opens parallel
// regions (an engine's worker thread, a scheduler's device thread) calls
// this when it starts.
void applyToThisThread();
// Gives the calling thread a budget of its own: workerThreads() answers n
// there and its later OpenMP regions use n. n < 1 takes the process's
// budget back.
void applyToThisThread(int n);
// Other names of the thread-count operations.
inline int maxThreads() { return getNumThreads(); }
inline void setMaxThreads(int n) { setNumThreads(n); }
inline void resetMaxThreads() { setMaxNumThreads(); }

// While the flag is set, sleeps periodMs and tests it again; returns 0 once
// it is clear. The flag is read anew at every test.
int waitWhile(const std::atomic<bool>* flag, unsigned int periodMs);
// Sleeps ms milliseconds; 0 yields the processor once.
void sleep(unsigned int ms);

} // namespace Threads

std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);
// Linux has no short path forms: the path itself in UTF-8 when it exists,
// empty otherwise.
std::string toShortPathString(const std::wstring& path);
// Linux has no long path forms: the path unchanged.
std::wstring toLongPath(const std::wstring& path);
inline std::wstring longPathName(const std::wstring& path) { return toLongPath(path); }

} // namespace VeskCore
