/*
 * Collects the stages of a run and renders them as one line of text. Stages are added or appended
 * first, then end() records the outcome and settles the total time, and line() formats whatever is
 * stored at that moment, using stageLine() for each stage.
 */
#include "VeskCore/RunSummary.h"
#include "VeskCore/StageSummaryText.h"

#include <cstdio>

namespace VeskCore {

StageSummary& RunSummary::addStage(const std::string& name, double stageSeconds)
{
    // The returned reference lets the caller chain count() calls, but it is valid only until
    // stages grows again.
    stages.push_back(StageSummary{name, stageSeconds, {}});
    return stages.back();
}

void RunSummary::append(const RunSummary& other)
{
    // The other summary must be a different object, since a vector cannot insert a range of its
    // own elements.
    stages.insert(stages.end(), other.stages.begin(), other.stages.end());
    seconds += other.seconds;
}

void RunSummary::end(Termination how, const std::string& text)
{
    termination = how;
    message = text;
    // Zero means that no total was set; stages of 3.9 s and 0.1 s then give 4.0 s, while a nonzero
    // total is kept.
    if (seconds == 0.0)
        for (const StageSummary& stage : stages)
            seconds += stage.seconds;
}

const char* RunSummary::nameOf(Termination termination)
{
    switch (termination) {
    case Termination::NotRun: return "not run";
    case Termination::Success: return "success";
    case Termination::Aborted: return "aborted";
    case Termination::InvalidInput: return "invalid input";
    case Termination::Failed: return "failed";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast.
    return "unknown";
}

namespace {

std::string formatSeconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

} // namespace

std::string stageLine(const StageSummary& stage)
{
    std::string text = stage.name + " " + formatSeconds(stage.seconds);
    if (!stage.counts.empty()) {
        text += " (";
        for (std::size_t k = 0; k < stage.counts.size(); ++k)
            text += (k ? ", " : "") + std::to_string(stage.counts[k].second) + " " + stage.counts[k].first;
        text += ")";
    }
    return text;
}

std::string RunSummary::line() const
{
    std::string text = (task.empty() ? std::string("Run") : task) + ": " + nameOf(termination) + " in " +
                       formatSeconds(seconds);
    if (!message.empty())
        text += ": " + message;
    if (!stages.empty()) {
        text += " [";
        for (std::size_t i = 0; i < stages.size(); ++i)
            text += (i ? "; " : "") + stageLine(stages[i]);
        text += "]";
    }
    return text;
}

} // namespace VeskCore
