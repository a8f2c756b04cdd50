#include "Commands/SelectionManager.h"

SelectionManager::SelectionManager() : mSelection(new EmptySelection) {}

void SelectionManager::setSelection(const VeskCore::Pointer0<Selection>& selection)
{
    mSelection = selection ? selection : VeskCore::Pointer0<Selection>(new EmptySelection);
    // A copy: an observer may remove itself.
    const auto observers = mObservers;
    for (const auto& observer : observers)
        observer.second();
}

int SelectionManager::addObserver(std::function<void()> observer)
{
    mObservers.emplace(mNextObserver, std::move(observer));
    return mNextObserver++;
}

void SelectionManager::removeObserver(int id) { mObservers.erase(id); }
