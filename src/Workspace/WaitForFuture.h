#pragma once
// Waits for background work on the GUI thread: a local event loop runs
// until the job has finished, so timers, repaints and queued signals are
// delivered meanwhile. User input waits until the work is done, so that no
// other edit (or a click that closes the waiting dialog) starts in the
// middle of it; taking input, it is delivered meanwhile (for work behind a
// modal progress display whose Abort button must stay usable; the caller
// keeps its own window from starting other work). Without an application
// object it blocks.
//
// The job runs on a worker thread of its own; the thread's start and join
// order what the job reads and writes with the caller in terms a race
// checker sees (Qt's own locks, the thread pool's queue among them, are out
// of its sight). What the job threw never reaches the caller: the result
// says it failed and why ("There is not enough memory." for bad_alloc),
// and it is logged. Tools run their jobs through Interface/Common's
// JobRunner, which waits here.
#include <functional>

#include "VeskCore/Threads/JobResult.h"

VeskCore::JobResult<void> waitForJob(std::function<void()> job, bool takingInput = false);
