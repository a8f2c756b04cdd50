#pragma once
// The task-bar jump list of the program: tasks that start it on a project.
// Linux has no such list, so this one does nothing.
#include <QString>

class JumpList {
public:
    virtual ~JumpList();

    // Removes every category and task.
    virtual void clear() {}
    // Empties the tasks category and shows it.
    virtual void resetTasks() {}
    // A task: the program started with the arguments.
    virtual void addTask(const QString& title, const QString& program, const QStringList& arguments)
    {
        (void)title;
        (void)program;
        (void)arguments;
    }
};
