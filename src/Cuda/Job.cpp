#include "Cuda/Job.h"

namespace Cuda {

namespace {
std::atomic<std::uint64_t> gNextJobId{1};
}

Job::Job(std::string name, Task task, State state, std::atomic<int>* stateCounts)
    : mName(std::move(name)), mTask(std::move(task)), mId(gNextJobId.fetch_add(1)), mState(state),
      mStateCounts(stateCounts)
{
    if (mStateCounts)
        mStateCounts[mState].fetch_add(1, std::memory_order_relaxed);
}

Job::~Job()
{
    if (mStateCounts)
        mStateCounts[mState].fetch_sub(1, std::memory_order_relaxed);
}

std::string Job::name() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mName;
}

Job::Task Job::task() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mTask;
}

Job::State Job::state() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mState;
}

void Job::count(State from, State to)
{
    if (mStateCounts && from != to) {
        mStateCounts[from].fetch_sub(1, std::memory_order_relaxed);
        mStateCounts[to].fetch_add(1, std::memory_order_relaxed);
    }
}

void Job::setState(State state)
{
    std::lock_guard<std::mutex> lock(mLock);
    count(mState, state);
    mState = state;
}

bool Job::compareAndSetState(State expected, State desired)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mState != expected)
        return false;
    count(mState, desired);
    mState = desired;
    return true;
}

Job::Task Job::release()
{
    std::lock_guard<std::mutex> lock(mLock);
    mName.clear();
    Task task;
    task.swap(mTask);
    return task;
}

} // namespace Cuda
