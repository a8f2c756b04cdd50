#pragma once
// The program's queue of foreground tasks: GUI-thread work without
// arguments or result. A task that runs stays at the front of the queue.
// On destruction the tasks are released back to front, then the finishing
// callable, when set, is called once.
#include <deque>
#include <functional>

#include <QObject>

class TaskManager : public QObject {
    Q_OBJECT
public:
    using Task = std::function<void()>;

    explicit TaskManager(QObject* parent = nullptr);
    ~TaskManager() override;

    // An empty task is not queued.
    void enqueue(Task task);
    // Drops the front task, if any.
    void popFront();
    std::size_t size() const { return mTasks.size(); }
    void setFinishingCallable(Task callable) { mFinishing = std::move(callable); }

private slots:
    // Runs a copy of the front task; the queue is unchanged.
    void startNextForegroundTask();

private:
    std::deque<Task> mTasks;
    Task mFinishing;
};
