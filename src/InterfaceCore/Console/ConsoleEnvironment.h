#pragma once
// What the console's commands work on: the open project (and through it the
// application's context: settings, progress display) and the shell's
// question before unsaved changes are dropped.
#include <functional>

class BatchDriverQt;
class WorkspaceDocument;

struct ConsoleEnvironment {
    // May be null: the project commands then say so.
    WorkspaceDocument* document = nullptr;
    // Asked before load replaces a project with unsaved changes; false
    // keeps the project. Unset: the project is kept.
    std::function<bool()> askToSaveChanges;
    // Told of every batch driver started, before it runs.
    std::function<void(BatchDriverQt&)> batchStarted;
};
