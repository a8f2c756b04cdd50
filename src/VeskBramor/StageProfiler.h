#pragma once
// Nested, named stages of one depth-map computation: stages nested less
// deeply than the level are timed and get one log line when they begin and
// one when they end, with the free memory of the device and of the host.
#include <cstdint>
#include <string>
#include <vector>

namespace VeskBramor {

class StageProfiler {
public:
    static constexpr int kNoDevice = 2147483647;

    explicit StageProfiler(int level = 3) : mLevel(level) {}

    void begin(const std::string& label);
    // Closes the innermost open stage; nothing when none is open.
    void end();
    // Closes stages until depth remain.
    void endTo(std::size_t depth);
    std::size_t depth() const { return mStack.size(); }

    void setLevel(int level) { mLevel = level; }
    int level() const { return mLevel; }
    // 0 and above a GPU, negative a CPU slot, kNoDevice none.
    void setDevice(int device) { mDevice = device; }
    int device() const { return mDevice; }

    // "1h 2m 6s", "1m 5s", "60s" from seconds.
    static std::string formatDuration(double seconds);

private:
    struct Timer {
        std::int64_t start;
        std::int64_t frequency;
    };
    void writeLine(const std::string& label, std::size_t depth, bool withDuration, double seconds) const;

    std::vector<std::string> mStack;
    std::vector<Timer> mTimers;
    int mLevel;
    int mDevice = kNoDevice;
};

} // namespace VeskBramor
