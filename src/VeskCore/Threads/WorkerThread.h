#pragma once
// One piece of a parallel computation, run once by a WorkerThreadPool on
// one of its threads.

namespace VeskCore {

class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    virtual void run() = 0;

    // Whether the pool deletes the worker after running it.
    void setAutoDelete(bool autoDelete) { mAutoDelete = autoDelete; }
    bool isAutoDelete() const { return mAutoDelete; }

private:
    bool mAutoDelete = false;
};

} // namespace VeskCore
