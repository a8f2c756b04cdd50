/*
 * Keeps a stack of open stage names and a second stack of start times for the stages nested less
 * deeply than the level; opening and closing such a stage each write a log line. end() pairs with
 * the latest begin() and repeats its depth test, so the level has to stay unchanged while stages
 * are open.
 */
#include "VeskBramor/StageProfiler.h"

#include <chrono>
#include <cmath>
#include <sstream>

#include "MobCuda/MobCuda.h"
#include "VeskCore/Logger.h"
#include "VeskCore/SystemUtils.h"

namespace VeskBramor {

namespace {

std::int64_t counterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kFrequency = 1000000000;

} // namespace

void StageProfiler::begin(const std::string& label)
{
    mStack.push_back(label);
    const std::size_t d = mStack.size() - 1;
    // The outermost stage has depth 0, so level 3 times depths 0, 1 and 2; a level of 0 or less
    // times none.
    if (static_cast<long long>(d) < mLevel) {
        mTimers.push_back({counterNow(), kFrequency});
        writeLine(label, d, false, 0.0);
    }
}

void StageProfiler::end()
{
    if (mStack.empty())
        return;
    const std::string label = mStack.back();
    mStack.pop_back();
    // Read after the pop, this is the depth begin() saw for the same stage.
    const std::size_t d = mStack.size();
    if (static_cast<long long>(d) < mLevel && !mTimers.empty()) {
        const Timer t = mTimers.back();
        mTimers.pop_back();
        const double seconds =
            t.frequency == 0 ? 0.0 : static_cast<double>(counterNow() - t.start) / static_cast<double>(t.frequency);
        writeLine(label, d, true, seconds);
    }
}

void StageProfiler::endTo(std::size_t depth)
{
    if (depth >= mStack.size())
        return;
    // Fixed before the loop, because end() shrinks the stack.
    const std::size_t count = mStack.size() - depth;
    for (std::size_t i = 0; i < count; ++i)
        end();
}

std::string StageProfiler::formatDuration(double seconds)
{
    const std::int64_t ms = static_cast<std::int64_t>(seconds * 1000.0);
    double s = static_cast<double>(ms) / 1000.0;
    const double hours = std::floor(s / 60.0 / 60.0);
    s -= hours * 3600.0;
    const double minutes = std::floor(s / 60.0);
    s -= minutes * 60.0;
    // Rounded up last, without a carry: 59.2 s prints 60s, and 3725.5 s leaves 5.5 s after 1h 2m
    // and prints 6s.
    const double secs = std::ceil(s);
    std::ostringstream out;
    if (hours > 0)
        out << hours << "h " << minutes << "m ";
    else if (minutes > 0)
        out << minutes << "m ";
    out << secs << "s";
    return out.str();
}

void StageProfiler::writeLine(const std::string& label, std::size_t depth, bool withDuration, double seconds) const
{
    std::ostringstream line;
    for (std::size_t i = 0; i < depth; ++i)
        line << "  ";
    if (mDevice != kNoDevice) {
        // CPU slots count down from -1: -1 prints CPU 0 and -3 prints CPU 2.
        if (mDevice < 0)
            line << "[CPU " << (-mDevice - 1) << "] ";
        else
            line << "[GPU " << mDevice << "] ";
    }
    line << label << " ";
    // kNoDevice is a positive number, so the sign alone would let it pass as a GPU.
    if (mDevice >= 0 && mDevice != kNoDevice) {
        std::size_t freeMB = 0, totalMB = 0;
        MobCuda::getMemoryInfo(mDevice, freeMB, totalMB);
        line << " [(C) " << freeMB << " MB] ";
    }
    line << " [" << (VeskCore::getAvailablePhysicalMemory() >> 20) << " MB] ";
    if (withDuration)
        line << " -> " << formatDuration(seconds);
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    log << line.str();
    log.endLine(true);
    log.setShowTime(true);
}

} // namespace VeskBramor
