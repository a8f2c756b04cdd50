#pragma once
// Small deterministic generator with the classic C library range 0..32767
// and explicit seeding: the same sequence on every machine. One instance per
// object or thread; an instance is not shared between threads.
#include <cstdint>

namespace VeskCore {

class Random {
public:
    static constexpr int kMax = 32767;

    explicit Random(std::uint32_t seed = 1) : mState(seed) {}
    void seed(std::uint32_t seed) { mState = seed; }

    // Next value in 0..kMax.
    int next()
    {
        mState = mState * 214013u + 2531011u;
        return static_cast<int>((mState >> 16) & 0x7FFFu);
    }
    // Uniform in [0, 1].
    double nextUnit() { return static_cast<double>(next()) / kMax; }
    // Value in 0..n-1 for n > 0 (as next() % n).
    int nextBelow(int n) { return n > 0 ? next() % n : 0; }

private:
    std::uint32_t mState;
};

} // namespace VeskCore
