#pragma once
// A program of ours run as a child process and read to its end: started by
// absolute path with an argument list (no shell, no search of PATH), with
// its standard input on /dev/null, its standard error the caller's and its
// standard output collected. The child is killed when it outlives the time
// limit or writes more than the output cap; it is always waited for.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace Platform {

class ChildProcess {
public:
    enum class End {
        Exited,        // status: the exit status
        Signalled,     // status: the signal that ended it
        TimedOut,      // killed at the time limit
        OutputTooLong, // killed on passing the output cap
        NotStarted     // problem: why
    };
    struct Outcome {
        End end = End::NotStarted;
        int status = 0;
        std::string output;
        std::string problem;
    };

    static Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds timeLimit, std::size_t outputCap);
    // "Segmentation fault" for 11; "signal N" where the C library has no name.
    static std::string signalDescription(int signal);
};

} // namespace Platform
