#include "Workspace/UndoStack.h"

UndoStack::UndoStack() = default;

UndoStack::~UndoStack() = default;

void UndoStack::push(UndoCommand* command)
{
    if (!command)
        return;
    std::unique_ptr<UndoCommand> owned(command);
    owned->redo();
    // The commands that were undone leave the history.
    mCommands.resize(static_cast<std::size_t>(mIndex));
    if (mCleanIndex > mIndex)
        mCleanIndex = -1;
    UndoCommand* top = mIndex > 0 ? mCommands.back().get() : nullptr;
    if (top && top->id() != -1 && top->id() == owned->id() && mIndex != mCleanIndex && top->mergeWith(owned.get()))
        return;
    mCommands.push_back(std::move(owned));
    ++mIndex;
}

void UndoStack::undo()
{
    if (mIndex == 0)
        return;
    --mIndex;
    mCommands[static_cast<std::size_t>(mIndex)]->undo();
}

void UndoStack::redo()
{
    if (mIndex == count())
        return;
    mCommands[static_cast<std::size_t>(mIndex)]->redo();
    ++mIndex;
}

void UndoStack::clear()
{
    mCommands.clear();
    mIndex = 0;
    mCleanIndex = 0;
}

const UndoCommand* UndoStack::command(int index) const
{
    return index >= 0 && index < count() ? mCommands[static_cast<std::size_t>(index)].get() : nullptr;
}

QString UndoStack::undoText() const
{
    return canUndo() ? mCommands[static_cast<std::size_t>(mIndex - 1)]->text() : QString();
}

QString UndoStack::redoText() const
{
    return canRedo() ? mCommands[static_cast<std::size_t>(mIndex)]->text() : QString();
}
