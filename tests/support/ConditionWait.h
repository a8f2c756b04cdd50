#pragma once
// Waiting for a state through the event loop: a test acts once what it
// checks has happened (a frame drawn since a change, a window exposed, a
// file written, a signal received), never after a fixed time. The deadline
// is generous: it only ends a wait that is failing anyway, so a slow or
// loaded machine never fails a test that a fast one passes, and a fast one
// waits no longer than the state takes.
//
//   const long before = frames;
//   view.setSomething();
//   ASSERT_TRUE(VeskTest::processEventsUntil([&] { return frames > before; })) << "no frame drawn";
//
// Without an application object (a test that only starts programs) it
// looks every 5 ms. A test that must wait for time itself (a countdown)
// gives the code a fake clock instead.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace VeskTest {

// The deadline of a condition wait unless one is given.
constexpr std::chrono::milliseconds kConditionDeadline{60000};

// Runs the event loop (deferred deletes too) until the condition holds:
// true; false only once the deadline has passed and a last look still
// finds it false. The loop sleeps in between events and looks again at
// least every 5 ms, for conditions that other threads or processes make
// true.
template <class Condition>
[[nodiscard]] bool processEventsUntil(Condition condition, std::chrono::milliseconds deadline = kConditionDeadline)
{
    if (condition())
        return true;
    const QDeadlineTimer end(qint64(deadline.count()));
    if (!QCoreApplication::instance()) {
        while (!end.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (condition())
                return true;
        }
        return condition();
    }
    QTimer wake;
    wake.start(5);
    while (!end.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
    }
    return condition();
}

// Runs what the event loop holds now: posted events and queued calls, the
// deferred deletes, and what those post in turn, for `rounds` rounds. For
// checking that something the code does on a later turn of the loop (a
// queued close) did not happen, without waiting for time.
inline void processPendingEvents(int rounds = 3)
{
    for (int round = 0; round < rounds; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        while (!reached)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Plays a countdown to its end at once, as a fake clock would: the timer
// stops and its timeout is delivered now. For code that waits for time
// itself (a message shown for 1.5 s), so the test waits for none.
inline void runOut(QTimer& timer)
{
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
}

// Runs the event loop until a timer of `interval` has fired `ticks` times:
// for checking that something driven by a timer of that interval does not
// happen (a stopped render timer), by the timer's own count rather than a
// span of time that a loaded machine may not give the loop to run in.
inline bool processEventsForTicks(std::chrono::milliseconds interval, int ticks,
                                  std::chrono::milliseconds deadline = kConditionDeadline)
{
    int fired = 0;
    QTimer witness;
    QObject::connect(&witness, &QTimer::timeout, [&fired] { ++fired; });
    witness.start(int(interval.count()));
    return processEventsUntil([&fired, ticks] { return fired >= ticks; }, deadline);
}

} // namespace VeskTest
