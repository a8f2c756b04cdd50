#pragma once
// One stage of one worker as the scheduler runs it: a name, a task called
// with the device id, a process-wide id and a state. Every member is read
// and written under the job's own lock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Cuda {

class Job {
public:
    enum State : int { Waiting = 0, Queued = 1, Running = 2, Done = 3, Failed = 4 };
    static constexpr int StateCount = 5;
    using Task = std::function<unsigned(int)>;

    // The id comes from a sequence that starts at 1. When given, stateCounts
    // (StateCount entries) holds how many jobs are in each state; the job
    // keeps its own entry up to date.
    Job(std::string name, Task task, State state, std::atomic<int>* stateCounts = nullptr);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    std::string name() const;
    Task task() const;
    std::uint64_t id() const { return mId; }
    State state() const;
    void setState(State state);
    // Sets the new state only when the state is the expected one.
    bool compareAndSetState(State expected, State desired);
    // Empties the name and drops the task. The task is handed back, so the
    // caller decides where it is destroyed (destroying it may delete a worker).
    Task release();

private:
    void count(State from, State to);

    mutable std::mutex mLock;
    std::string mName;
    Task mTask;
    const std::uint64_t mId;
    State mState;
    std::atomic<int>* mStateCounts;
};

} // namespace Cuda
