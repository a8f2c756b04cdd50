/*
 * Measures elapsed time as the difference of two nanosecond readings of the steady clock, for
 * single stopwatches and for one shared by the process.
 */
#include "VeskCore/Utils/Timer.h"

#include <algorithm>
#include <chrono>

namespace VeskCore {

namespace {

typedef std::chrono::steady_clock Clock;

bool readCounter(std::int64_t& value)
{
    value = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    return true;
}

bool readFrequency(std::int64_t& value)
{
    // Must match the nanosecond unit of readCounter: 1500000000 counts are 1.5 seconds.
    value = 1000000000;
    return true;
}

Timer& globalTimer()
{
    // Built on first use and not started, so the global elapsed time is 0 until startGlobal has
    // run.
    static Timer timer(false);
    return timer;
}

} // namespace

Timer::Timer(bool start) : mStart(0), mFrequency(0)
{
    if (start)
        this->start();
}

bool Timer::start()
{
    std::int64_t now = 0;
    if (!readCounter(now)) {
        mStart = 0;
        return false;
    }
    mStart = now;
    return true;
}

double Timer::elapsedSeconds()
{
    if (mFrequency == 0) {
        std::int64_t f = 0;
        mFrequency = readFrequency(f) ? f : 0;
    }
    std::int64_t now = 0;
    // A zero start marks a stopwatch that was never started.
    if (!readCounter(now) || now == 0 || mStart == 0 || mFrequency == 0)
        return 0.0;
    return std::max(0.0, (static_cast<double>(now) - static_cast<double>(mStart)) / static_cast<double>(mFrequency));
}

bool Timer::startGlobal() { return globalTimer().start(); }

double Timer::globalElapsedSeconds() { return globalTimer().elapsedSeconds(); }

} // namespace VeskCore
