#include "Commands/MultipleSelection.h"

void MultipleSelection::add(const Part& part)
{
    if (part)
        mParts.push_back(part);
}

std::size_t MultipleSelection::count() const
{
    std::size_t total = 0;
    for (const Part& part : mParts)
        total += part->count();
    return total;
}

bool MultipleSelection::canDelete() const
{
    if (mParts.empty())
        return false;
    for (const Part& part : mParts)
        if (!part->canDelete())
            return false;
    return true;
}

void MultipleSelection::deleteItems()
{
    for (const Part& part : mParts)
        part->deleteItems();
}

void MultipleSelection::restoreItems()
{
    for (auto part = mParts.rbegin(); part != mParts.rend(); ++part)
        (*part)->restoreItems();
}
