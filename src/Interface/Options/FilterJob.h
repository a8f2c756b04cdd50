#pragma once
// One filter run of the filter dialogs on a worker thread while the GUI
// thread waits in a local event loop: the job's result, or why it threw
// (memory exhausted while copying or filtering, an engine error). Nothing
// the job throws reaches the caller.
#include <functional>
#include <string>

class FilterJob {
public:
    struct Outcome {
        bool changed = false;
        bool failed = false;
        // Why the job failed, for the user.
        std::string error;
    };

    static Outcome run(const std::function<bool()>& job);
};
