#pragma once
// The current selection of the 3-D view: the selection tools set it, the
// edits that work on the selection read it. Never null: an empty
// selection when nothing is selected. Observers are called after each
// change. GUI thread only.
#include <functional>
#include <map>

#include "Commands/Selection.h"

class MultipleSelection;
class WorkspaceDocument;

class SelectionManager {
public:
    SelectionManager();

    const VeskCore::Pointer0<Selection>& selection() const { return mSelection; }
    // Null clears the selection.
    void setSelection(const VeskCore::Pointer0<Selection>& selection);
    // Removes the highlight of the current selection and selects nothing.
    void clearSelection();
    // Inverts the current selection in place; observers are called even
    // when nothing changed.
    void invertSelection();
    // Deletes the selected items as one undo step, then clears the
    // selection; when deleting is not allowed, says so and changes nothing.
    void deleteCurrentSelection(WorkspaceDocument& document);

    // How a selection tool's new selection meets the current one.
    enum class Mode { Replace, Add, Subtract };
    // Replace sets the gesture's selection. Add and Subtract merge each of
    // its members into the current selection; when none merged (other
    // elements, or nothing selected) the gesture's selection replaces it.
    // An in-place merge calls no observer.
    void combine(const VeskCore::Pointer0<MultipleSelection>& gesture, Mode mode);

    // Returns an id for removeObserver.
    int addObserver(std::function<void()> observer);
    // Called after every change the observers see and after an in-place
    // merge, which changes the masks but not the selection: the highlight.
    int addMaskObserver(std::function<void()> observer);
    void removeObserver(int id);

private:
    VeskCore::Pointer0<Selection> mSelection;
    std::map<int, std::function<void()>> mObservers;
    std::map<int, std::function<void()>> mMaskObservers;
    int mNextObserver = 0;

    void notify();
    void notifyMasks();
};
