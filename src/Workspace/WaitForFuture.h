#pragma once
// Waits for background work on the GUI thread: a local event loop runs
// until the future has finished, so timers, repaints and queued signals are
// delivered meanwhile. User input waits until the work is done, so that no
// other edit (or a click that closes the waiting dialog) starts in the
// middle of it. One wait with two entry points; without an application
// object it blocks. A future that finished before the call returns at once.
// What the work threw never reaches the caller: it is logged, and the wait
// returns false.
#include <functional>

#include <QFuture>

bool waitForFuture(QFuture<void> future);
// The same wait with user input delivered meanwhile: for work behind a
// modal progress display whose Abort button must stay usable. The caller
// keeps its own window from starting other work in the meantime.
bool waitForFutureTakingInput(QFuture<void> future);

// Runs the job on a worker thread of its own and waits for it as
// waitForFuture does; the thread's start and join order what the job reads
// and writes with the caller in terms a race checker sees (Qt's own locks,
// the thread pool's queue among them, are out of its sight). False when
// the job threw (logged). Taking input, user input is delivered meanwhile,
// as waitForFutureTakingInput does.
bool waitForJob(std::function<void()> job, bool takingInput = false);

// The same wait; the future's first result, a default value (false, 0,
// null) when it has none (it was cancelled before producing one, or the
// work threw).
template <class T>
T waitForFutureWithEventLoop(QFuture<T> future)
{
    waitForFuture(QFuture<void>(future));
    return future.resultCount() > 0 ? future.resultAt(0) : T();
}
