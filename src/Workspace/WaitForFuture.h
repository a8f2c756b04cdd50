#pragma once
// Waits for background work on the GUI thread: a local event loop runs
// until the future has finished, so timers, repaints and queued signals are
// delivered meanwhile. User input waits until the work is done, so that no
// other edit starts in the middle of a command.
#include <QFuture>

void waitForFuture(QFuture<void> future);
