/*
 * Supplies the mask operations that concrete selections build on: counting, inverting, merging and
 * the limit on deletion.
 */
#include "Commands/Selection.h"

#include <algorithm>
#include <typeinfo>

Selection::~Selection() = default;

std::size_t Selection::count() const
{
    return static_cast<std::size_t>(std::count_if(mMask.begin(), mMask.end(), [](std::uint8_t b) { return b != 0; }));
}

bool Selection::leavesEnoughOf(std::size_t items) const
{
    // The size test comes first, so the unsigned subtraction cannot wrap. Of 25 items, 15 selected
    // leave 10 and pass; 16 leave 9 and fail.
    return mMask.size() == items && items - Selection::count() > 9;
}

void Selection::invert()
{
    for (std::uint8_t& b : mMask)
        b = b ? 0 : 1;
}

// Refuses by default, which makes SelectionManager::combine replace an EmptySelection.
bool Selection::merge(const Selection*, bool) { return false; }

bool Selection::mergeMask(const Selection* other, bool add)
{
    if (!other || typeid(*other) != typeid(*this))
        return false;
    const WorkspaceObject mine = target();
    if (mine.isNull() || !(other->target() == mine))
        return false;
    if (other->mMask.size() != mMask.size())
        return false;
    for (std::size_t i = 0; i < mMask.size(); ++i)
        if (other->mMask[i] > 0)
            mMask[i] = add ? other->mMask[i] : 0;
    // True means the selections were compatible, even if no byte changed.
    return true;
}

std::vector<WorkspaceObject> Selection::targets() const
{
    const WorkspaceObject element = target();
    return element.isNull() ? std::vector<WorkspaceObject>() : std::vector<WorkspaceObject>{element};
}
