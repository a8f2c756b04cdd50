/*
 * Holds foreground tasks in a queue that running does not shorten: popFront() has to be called
 * before the next task can start.
 */
#include "Interface/Shell/TaskManager.h"

TaskManager::TaskManager(QObject* parent) : QObject(parent) {}

TaskManager::~TaskManager()
{
    while (!mTasks.empty())
        mTasks.pop_back();
    if (mFinishing) {
        Task finishing = std::move(mFinishing);
        mFinishing = nullptr;
        finishing();
    }
}

void TaskManager::enqueue(Task task)
{
    if (task)
        mTasks.push_back(std::move(task));
}

void TaskManager::popFront()
{
    if (!mTasks.empty())
        mTasks.pop_front();
}

void TaskManager::startNextForegroundTask()
{
    if (mTasks.empty())
        return;
    // The copy keeps the callable alive when the task itself calls popFront().
    Task copy = mTasks.front();
    copy();
}
