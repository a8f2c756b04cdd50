/*
 * Keeps the commands in one vector that mIndex splits in two: those below it are applied, those
 * from it on are undone and wait for redo. push, undo and redo run the command inside an Applying
 * scope and notify the observers only after that scope has closed and the index is settled.
 * setIndex is built from single undo and redo steps.
 */
#include "Workspace/UndoStack.h"

#include <algorithm>

namespace {

// Counts nested runs and lowers the count on every way out of the scope, a thrown exception
// included.
struct Applying {
    explicit Applying(int& depth) : depth(depth) { ++depth; }
    ~Applying() { --depth; }
    int& depth;
};

} // namespace

UndoStack::UndoStack() = default;

UndoStack::~UndoStack() = default;

void UndoStack::push(UndoCommand* command)
{
    if (!command)
        return;
    // Owned from here on, so the command is deleted when its redo throws or when the top command
    // absorbs it.
    std::unique_ptr<UndoCommand> owned(command);
    {
        Applying applying(mApplying);
        owned->redo();
    }
    // The commands that were undone leave the history.
    mCommands.resize(static_cast<std::size_t>(mIndex));
    // With the clean state at 3 and a push at index 1, the clean state was among the dropped
    // commands. The value -1 matches no index, so isClean() stays false until setClean or clear.
    if (mCleanIndex > mIndex)
        mCleanIndex = -1;
    UndoCommand* top = mIndex > 0 ? mCommands.back().get() : nullptr;
    // A merge leaves mIndex as it is, so merging into the clean top would let a changed document
    // still count as clean.
    if (top && top->id() != -1 && top->id() == owned->id() && mIndex != mCleanIndex && top->mergeWith(owned.get())) {
        changed();
        return;
    }
    mCommands.push_back(std::move(owned));
    ++mIndex;
    changed();
}

void UndoStack::undo()
{
    if (mIndex == 0)
        return;
    // Lowered first, because the command to undo sits just below the index. While it runs, index()
    // already gives the lower value; redo raises the index only afterwards.
    --mIndex;
    {
        Applying applying(mApplying);
        mCommands[static_cast<std::size_t>(mIndex)]->undo();
    }
    changed();
}

void UndoStack::redo()
{
    if (mIndex == count())
        return;
    {
        Applying applying(mApplying);
        mCommands[static_cast<std::size_t>(mIndex)]->redo();
    }
    ++mIndex;
    changed();
}

void UndoStack::clear()
{
    mCommands.clear();
    mIndex = 0;
    mCleanIndex = 0;
    changed();
}

void UndoStack::setIndex(int index)
{
    index = std::max(0, std::min(index, count()));
    // Each step notifies the observers on its own: going from 5 to 2 calls them three times.
    while (mIndex > index)
        undo();
    while (mIndex < index)
        redo();
}

void UndoStack::setClean()
{
    mCleanIndex = mIndex;
    changed();
}

int UndoStack::addObserver(std::function<void()> changed)
{
    mObservers.emplace_back(mNextToken, std::move(changed));
    return mNextToken++;
}

void UndoStack::removeObserver(int token)
{
    for (auto it = mObservers.begin(); it != mObservers.end(); ++it)
        if (it->first == token) {
            mObservers.erase(it);
            return;
        }
}

void UndoStack::changed()
{
    // A copy: an observer may remove itself.
    const auto observers = mObservers;
    for (const auto& observer : observers)
        observer.second();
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
