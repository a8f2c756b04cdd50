#pragma once
// What a long job is handed: the progress display it reports to, the
// cancel flag it polls (set by the display's Abort or by cancel()) and the
// pause flag (the display's Pause and Resume) that work able to wait between
// its steps polls. Any thread.
#include <atomic>

namespace VeskCore {

class ProgressBar;

class JobControl {
public:
    explicit JobControl(ProgressBar& progress) : mProgress(&progress) {}
    JobControl(const JobControl&) = delete;
    JobControl& operator=(const JobControl&) = delete;

    ProgressBar& progress() const { return *mProgress; }
    void cancel() { mCancelled = true; }
    bool cancelled() const { return mCancelled; }
    // The flag itself, for engines that take an abort flag.
    std::atomic<bool>* cancelFlag() { return &mCancelled; }
    void setPaused(bool paused) { mPaused = paused; }
    bool paused() const { return mPaused; }

private:
    ProgressBar* mProgress;
    std::atomic<bool> mCancelled{false};
    std::atomic<bool> mPaused{false};
};

} // namespace VeskCore
