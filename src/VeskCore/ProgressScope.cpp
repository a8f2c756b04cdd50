#include "VeskCore/ProgressScope.h"

#include "VeskCore/ProgressBar.h"

namespace VeskCore {

ProgressScope::ProgressScope(ProgressBar& progress, const std::string& title, bool showButtons, bool withGlobal)
    : mProgress(&progress)
{
    mProgress->start(title.c_str(), withGlobal, showButtons);
    mProgress->resetTicks(0, title.c_str());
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
