#pragma once
// Progress on a terminal: one line per stage and a percentage every tenth
// of its steps, and whenever the percentage has moved after 5 s without a
// line.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "VeskCore/ProgressBar.h"

class TextProgress : public VeskCore::ProgressBar {
public:
    void start(const char* title, bool withGlobal, bool showButtons) override;
    void finish() override;
    void resetTicks(unsigned int ticks, const char* text) override;
    void resetGlobalTicks(unsigned int ticks, const char* text) override;
    void update(const char* text) override;
    void updateGlobal(const char* text) override;

private:
    void print(const std::string& line);

    std::mutex mLock;
    std::string mPhase = "orientation";
    std::string mStep;
    unsigned int mTicks = 0;
    unsigned int mDone = 0;
    int mLastTenth = -1;
    int mLastPercent = -1;
    std::chrono::steady_clock::time_point mLastLine = std::chrono::steady_clock::now();
};
