#pragma once
// How a job of JobControl ended, and what it returned: the summary (task,
// termination, and the reason when it did not succeed) and the value when
// it returned one. runJob runs the work so that nothing it throws leaves
// it: a throw is a failure with the error's text (logged as "<task>:
// <reason>"), a run whose cancel flag was set is aborted. The result of a
// wait cannot be dropped unread.
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "VeskCore/Logger.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/Threads/JobControl.h"

namespace VeskCore {

class JobResultBase {
public:
    RunSummary summary;

    bool succeeded() const { return summary.succeeded(); }
    bool cancelled() const { return summary.termination == RunSummary::Termination::Aborted; }
    // Why the job failed or stopped; empty when it succeeded.
    std::string error() const { return succeeded() ? std::string() : summary.message; }
};

template <class T>
class [[nodiscard]] JobResult : public JobResultBase {
public:
    // What the work returned; empty when it threw.
    std::optional<T> value;
};

template <>
class [[nodiscard]] JobResult<void> : public JobResultBase {};

// The work takes the control or nothing.
template <class Work>
using JobValue = typename std::conditional_t<std::is_invocable_v<Work&, JobControl&>,
                                             std::invoke_result<Work&, JobControl&>, std::invoke_result<Work&>>::type;

namespace JobDetail {

inline void endFailed(RunSummary& summary, const JobControl& control, const std::string& reason)
{
    if (control.cancelled())
        summary.end(RunSummary::Termination::Aborted, "Cancelled.");
    else
        summary.end(RunSummary::Termination::Failed, reason);
    logLine(summary.task.empty() ? std::string("The job") : summary.task, ": ", summary.message);
}

template <class Work>
decltype(auto) invoke(Work& work, JobControl& control)
{
    if constexpr (std::is_invocable_v<Work&, JobControl&>)
        return work(control);
    else
        return work();
}

} // namespace JobDetail

template <class Work>
JobResult<JobValue<Work>> runJob(const std::string& task, JobControl& control, Work&& work)
{
    using Value = JobValue<Work>;
    JobResult<Value> result;
    result.summary.task = task;
    try {
        if constexpr (std::is_void_v<Value>)
            JobDetail::invoke(work, control);
        else
            result.value.emplace(JobDetail::invoke(work, control));
        if (control.cancelled())
            result.summary.end(RunSummary::Termination::Aborted, "Cancelled.");
        else
            result.summary.end(RunSummary::Termination::Success, "");
    } catch (const std::bad_alloc&) {
        JobDetail::endFailed(result.summary, control, "There is not enough memory.");
    } catch (const std::exception& e) {
        JobDetail::endFailed(result.summary, control, e.what());
    } catch (...) {
        JobDetail::endFailed(result.summary, control, "Unknown error.");
    }
    return result;
}

} // namespace VeskCore
