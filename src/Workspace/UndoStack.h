#pragma once
// The document's history of UndoCommands, with the rules of Qt's undo stack: push
// runs the command's redo, drops the commands that were undone, and lets
// the command on top absorb the new one when both have the same id (not
// -1) and the top is not the clean state; undo and redo move the index.
// Owns its commands. Observers hear of every change of the history, its
// index or its clean state.
#include <functional>
#include <memory>
#include <vector>

#include "Workspace/UndoCommand.h"

class UndoStack {
public:
    UndoStack();
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Takes ownership.
    void push(UndoCommand* command);
    void undo();
    void redo();
    // Deletes every command; the empty stack is clean.
    void clear();
    // Undoes or redoes until index() is the given one (clamped).
    void setIndex(int index);

    // The token for removeObserver.
    int addObserver(std::function<void()> changed);
    void removeObserver(int token);

    int count() const { return static_cast<int>(mCommands.size()); }
    // The number of commands applied (the next one to redo).
    int index() const { return mIndex; }
    // Null outside 0 .. count() - 1.
    const UndoCommand* command(int index) const;
    bool canUndo() const { return mIndex > 0; }
    bool canRedo() const { return mIndex < count(); }
    QString undoText() const;
    QString redoText() const;
    bool isClean() const { return mIndex == mCleanIndex; }
    // Whether a command's redo or undo is running (inside push, undo, redo).
    bool isApplying() const { return mApplying > 0; }
    void setClean();
    int cleanIndex() const { return mCleanIndex; }

private:
    void changed();

    std::vector<std::unique_ptr<UndoCommand>> mCommands;
    std::vector<std::pair<int, std::function<void()>>> mObservers;
    int mNextToken = 0;
    int mIndex = 0;
    int mCleanIndex = 0;
    int mApplying = 0;
};
