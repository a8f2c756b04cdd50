#pragma once
// How long operations report progress: a step bar for the items of the
// current stage and an optional global bar for the stages of the run. Every
// call may come from any thread; implementations never block on a display.

namespace VeskCore {

class ProgressBar {
public:
    virtual void start(const char* title, bool withGlobal, bool showButtons) = 0;
    virtual void finish() = 0;
    virtual void resetTicks(unsigned int ticks, const char* text) = 0;
    virtual void resetGlobalTicks(unsigned int ticks, const char* text) = 0;
    virtual void update(const char* text) = 0;
    virtual void updateGlobal(const char* text) = 0;

protected:
    ~ProgressBar() = default;
};

} // namespace VeskCore
