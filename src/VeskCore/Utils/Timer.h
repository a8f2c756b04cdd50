#pragma once
// Stopwatch on the monotonic high-resolution clock.
#include <cstdint>

namespace VeskCore {

class Timer {
public:
    explicit Timer(bool start = false);

    // Restarts the measurement; false when the clock cannot be read.
    bool start();
    // Seconds since the last start (the stopwatch keeps running); 0 before
    // any start or when the clock is unavailable, never negative.
    double elapsedSeconds();

    // The process-wide stopwatch (not locked).
    static bool startGlobal();
    static double globalElapsedSeconds();

private:
    std::int64_t mStart;     // clock count at the last start, 0 = not started
    std::int64_t mFrequency; // counts per second, 0 = not yet read
};

} // namespace VeskCore
