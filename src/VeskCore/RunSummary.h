#pragma once
// What one run of an engine facade did (orientation, dense cloud, mesh,
// texture, refinement): why it ended, one line for the user, and per stage
// its wall time and counts. The facades keep their own return values and
// fill one of these beside them; the drivers hand it on, and the batch
// runner prints it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VeskCore {

struct StageSummary {
    std::string name;
    double seconds = 0.0;
    // In the order they were added, e.g. {"points", 53211}.
    std::vector<std::pair<std::string, std::int64_t>> counts;

    StageSummary& count(const std::string& what, std::int64_t value)
    {
        counts.emplace_back(what, value);
        return *this;
    }
};

struct RunSummary {
    enum class Termination {
        NotRun,       // no run yet
        Success,
        Aborted,      // the abort flag was set
        InvalidInput, // the input could not be used; nothing was computed
        Failed,       // a stage failed or found nothing (see message)
    };

    // What ran, for the user: "Orientation", "Dense cloud", "Mesh",
    // "Texture", "Refinement".
    std::string task;
    Termination termination = Termination::NotRun;
    // One line for the user: the result on success, the reason otherwise.
    std::string message;
    double seconds = 0.0;
    std::vector<StageSummary> stages;

    bool succeeded() const { return termination == Termination::Success; }
    StageSummary& addStage(const std::string& name, double stageSeconds);
    // The stages of another run after these (a refinement after its mesh).
    void append(const RunSummary& other);
    // Ends the run: termination and message, and the total time when none
    // was set.
    void end(Termination how, const std::string& text);

    static const char* nameOf(Termination termination);
    // One line: "<task>: <termination> in <s> s: <message> [stage s (n
    // what, ...); ...]", e.g. "Mesh: success in 4.2 s: 30412 triangles
    // [poisson 3.9 s (53211 points, 30412 triangles); trimming 0.1 s]".
    std::string line() const;
};

} // namespace VeskCore
