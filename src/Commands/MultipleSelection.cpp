#include "Commands/MultipleSelection.h"

void MultipleSelection::add(const Member& member)
{
    if (member)
        mMembers.push_back(member);
}

std::size_t MultipleSelection::count() const
{
    std::size_t total = 0;
    for (const Member& member : mMembers)
        total += member->count();
    return total;
}

bool MultipleSelection::canDelete() const
{
    if (mMembers.empty())
        return false;
    for (const Member& member : mMembers)
        if (!member->canDelete())
            return false;
    return true;
}

void MultipleSelection::deleteItems()
{
    for (const Member& member : mMembers)
        member->deleteItems();
}

void MultipleSelection::restoreItems()
{
    for (auto member = mMembers.rbegin(); member != mMembers.rend(); ++member)
        (*member)->restoreItems();
}
