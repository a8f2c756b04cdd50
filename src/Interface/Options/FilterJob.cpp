/*
 * Turns a job's return value or exception into a plain Outcome and logs a failure.
 */
#include "Interface/Options/FilterJob.h"

#include <exception>
#include <new>

#include "VeskCore/Logger.h"
#include "Workspace/WaitForFuture.h"

FilterJob::Outcome FilterJob::run(const std::function<bool()>& job)
{
    Outcome outcome;
    const bool finished = waitForJob([&outcome, &job] {
        try {
            outcome.changed = job();
        } catch (const std::bad_alloc&) {
            // std::bad_alloc is also a std::exception, so its handler must come first to keep this
            // text.
            outcome.failed = true;
            outcome.error = "There is not enough memory to filter a copy of this object.";
        } catch (const std::exception& e) {
            outcome.failed = true;
            outcome.error = e.what();
        } catch (...) {
            outcome.failed = true;
            outcome.error = "The filter stopped with an unknown error.";
        }
    });
    // A job that did not finish and left no reason gets the general text; a reason already caught
    // is kept.
    if (!finished && !outcome.failed) {
        outcome.failed = true;
        outcome.error = "The filter stopped with an unknown error.";
    }
    if (outcome.failed) {
        outcome.changed = false;
        VeskCore::logLine("Filter failed: " + outcome.error);
    }
    return outcome;
}
