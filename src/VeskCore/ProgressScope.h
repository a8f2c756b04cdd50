#pragma once
// The progress display for the length of a scope: started with its title
// and an empty step bar, finished when the scope ends (also by a throw), or
// earlier by finish(). Any thread, as the display's calls.
#include <string>

namespace VeskCore {

class ProgressBar;

class ProgressScope {
public:
    ProgressScope(ProgressBar& progress, const std::string& title, bool showButtons = false, bool withGlobal = false);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    ProgressBar& progress() const { return *mProgress; }
    // Finishes the display now; the end of the scope then does nothing.
    void finish();

private:
    ProgressBar* mProgress;
    bool mFinished = false;
};

} // namespace VeskCore
