#include "VeskCore/ProgressScope.h"

#include "VeskCore/ProgressBar.h"

namespace VeskCore {

ProgressScope::ProgressScope(ProgressBar& progress, const std::string& title, bool showButtons, bool withGlobal)
    : mProgress(&progress)
{
    // A display that throws while it opens is closed before the throw
    // leaves: no destructor runs for a scope that was never made.
    try {
        mProgress->start(title.c_str(), withGlobal, showButtons);
        mProgress->resetTicks(0, title.c_str());
    } catch (...) {
        mFinished = true;
        mProgress->finish();
        throw;
    }
}

ProgressScope::~ProgressScope() { finish(); }

void ProgressScope::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    mProgress->finish();
}

} // namespace VeskCore
