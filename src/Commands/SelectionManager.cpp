/*
 * Holds the current selection and tells two groups of observers about it. Replacing or inverting
 * the selection runs notify, which calls the general observers and then the mask observers; an
 * in-place merge in combine reaches the mask observers only. An EmptySelection stands in when
 * nothing is selected, so the methods use mSelection without a null check.
 */
#include "Commands/SelectionManager.h"

#include <QCoreApplication>

#include "Commands/DeleteSelectionCommand.h"
#include "Commands/MultipleSelection.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

SelectionManager::SelectionManager() : mSelection(new EmptySelection) {}

void SelectionManager::setSelection(const VeskCore::Pointer0<Selection>& selection)
{
    mSelection = selection ? selection : VeskCore::Pointer0<Selection>(new EmptySelection);
    notify();
}

void SelectionManager::notify()
{
    // A copy: an observer may remove itself.
    const auto observers = mObservers;
    // An observer removed during this loop is still called if its turn had not come yet.
    for (const auto& observer : observers)
        observer.second();
    notifyMasks();
}

void SelectionManager::notifyMasks()
{
    const auto observers = mMaskObservers;
    for (const auto& observer : observers)
        observer.second();
}

int SelectionManager::addObserver(std::function<void()> observer)
{
    mObservers.emplace(mNextObserver, std::move(observer));
    return mNextObserver++;
}

int SelectionManager::addMaskObserver(std::function<void()> observer)
{
    mMaskObservers.emplace(mNextObserver, std::move(observer));
    return mNextObserver++;
}

void SelectionManager::removeObserver(int id)
{
    // Both maps draw their ids from one counter, so an id occurs in at most one of them and
    // erasing it from both is harmless.
    mObservers.erase(id);
    mMaskObservers.erase(id);
}

void SelectionManager::clearSelection()
{
    // The highlight goes first, while the old selection is still held.
    mSelection->clear();
    setSelection(VeskCore::Pointer0<Selection>(new EmptySelection));
}

void SelectionManager::invertSelection()
{
    mSelection->invert();
    notify();
}

namespace {
// QMessageBox::Ok, without the widget library.
constexpr int okButton = 0x00000400;
}

void SelectionManager::deleteCurrentSelection(WorkspaceDocument& document)
{
    if (!mSelection->canDelete()) {
        document.context().prompts().askQuestion(
            QCoreApplication::translate("SelectionManager", "Error"),
            QCoreApplication::translate("SelectionManager", "The selection cannot be deleted: it would remove too many of an element's points or vertices."),
            okButton, UserPrompts::Box::Error);
        return;
    }
    // Keeps the selection alive through the command's redo.
    const VeskCore::Pointer0<Selection> selection = mSelection;
    document.pushCommand(new DeleteSelectionCommand(selection));
    clearSelection();
}

void SelectionManager::combine(const VeskCore::Pointer0<MultipleSelection>& gesture, Mode mode)
{
    if (!gesture)
        return;
    if (mode != Mode::Replace) {
        bool merged = false;
        // merge stands left of ||, so it runs for every member; the other way round, the short
        // circuit would skip the members after the first success.
        for (const auto& member : gesture->members())
            merged = mSelection->merge(member.get(), mode == Mode::Add) || merged;
        if (merged) {
            notifyMasks();
            return;
        }
    }
    setSelection(VeskCore::Pointer0<Selection>(gesture));
}
