/*
 * Prints progress lines tagged with the current phase. start sets the tag, resetTicks begins a
 * counted step under it, and update advances the count but prints only when the share done has
 * moved enough. The public calls hold one mutex around print, which must therefore not lock it
 * again, and each printed line restarts the quiet-time clock.
 */
#include "TextProgress.h"

#include <cstdio>

void TextProgress::print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    mLastLine = std::chrono::steady_clock::now();
}

void TextProgress::start(const char* title, bool, bool)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (title && *title)
        mPhase = title;
    print("[" + mPhase + "]");
}

void TextProgress::finish()
{
    std::lock_guard<std::mutex> guard(mLock);
    print("[" + mPhase + "] done");
}

void TextProgress::resetTicks(unsigned int ticks, const char* text)
{
    std::lock_guard<std::mutex> guard(mLock);
    mTicks = ticks;
    mDone = 0;
    // No real tenth is -1, so a step's first counted update prints even at 0%.
    mLastTenth = -1;
    mLastPercent = -1;
    mStep = text ? text : "";
    print("[" + mPhase + "] " + mStep);
}

void TextProgress::resetGlobalTicks(unsigned int, const char* text)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (text && *text)
        print("[" + mPhase + "] " + text);
}

void TextProgress::update(const char*)
{
    std::lock_guard<std::mutex> guard(mLock);
    ++mDone;
    if (mTicks == 0)
        return;
    const unsigned int done = mDone > mTicks ? mTicks : mDone;
    // At 7 of 40 ticks tenth is 1 and percent 17. The ull factors keep the products from wrapping.
    const int tenth = static_cast<int>(10ull * done / mTicks);
    const int percent = static_cast<int>(100ull * done / mTicks);
    const bool quiet = std::chrono::steady_clock::now() - mLastLine >= std::chrono::seconds(5);
    if (tenth != mLastTenth || (quiet && percent != mLastPercent)) {
        mLastTenth = tenth;
        mLastPercent = percent;
        print("[" + mPhase + "] " + mStep + " " + std::to_string(percent) + "%");
    }
}

void TextProgress::updateGlobal(const char* text)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (text && *text)
        print("[" + mPhase + "] " + text);
}
