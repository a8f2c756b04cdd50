/*
 * Passes progress calls on to the display that is currently set and drops them when there is none.
 * The button methods go the other way, emitting signals that a running driver can connect to.
 */
#include "Interface/ProgressBarQt.h"

#include "Workspace/ApplicationContext.h"

ProgressBarQt::ProgressBarQt(QObject* parent) : QObject(parent) {}

ProgressBarQt::~ProgressBarQt() = default;

void ProgressBarQt::start(const char* title, bool withGlobal, bool showButtons)
{
    // Loads the pointer once, so the test and the call use the same display even if another thread
    // sets a new one in between.
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->start(title, withGlobal, showButtons);
}

void ProgressBarQt::finish()
{
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->finish();
}

void ProgressBarQt::resetTicks(unsigned int ticks, const char* text)
{
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->resetTicks(ticks, text);
}

void ProgressBarQt::resetGlobalTicks(unsigned int ticks, const char* text)
{
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->resetGlobalTicks(ticks, text);
}

void ProgressBarQt::update(const char* text)
{
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->update(text);
}

void ProgressBarQt::updateGlobal(const char* text)
{
    if (VeskCore::ProgressBar* d = mDisplay.load())
        d->updateGlobal(text);
}

// With the connections of PoissonDriverQt::run(), this clears mRefinePause and then sets
// mRefineAbort.
void ProgressBarQt::pressAbort()
{
    emit resumed();
    emit aborted();
}

void ProgressBarQt::pressPause()
{
    emit paused();
}

void ProgressBarQt::pressResume()
{
    emit resumed();
}

ProgressBarQt* ProgressBarQt::of(const ApplicationContext* context)
{
    // The cast gives null for any other kind of progress bar, so callers have to test the result.
    return context ? dynamic_cast<ProgressBarQt*>(&context->progress()) : nullptr;
}
