#pragma once
// The current selection of the 3-D view: the selection tools set it, the
// edits that work on the selection read it. Never null: an empty
// selection when nothing is selected. Observers are called after each
// change. GUI thread only.
#include <functional>
#include <map>

#include "Commands/Selection.h"

class SelectionManager {
public:
    SelectionManager();

    const VeskCore::Pointer0<Selection>& selection() const { return mSelection; }
    // Null clears the selection.
    void setSelection(const VeskCore::Pointer0<Selection>& selection);

    // Returns an id for removeObserver.
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

private:
    VeskCore::Pointer0<Selection> mSelection;
    std::map<int, std::function<void()>> mObservers;
    int mNextObserver = 0;
};
