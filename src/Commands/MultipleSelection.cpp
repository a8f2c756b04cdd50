/*
 * Forwards each selection operation to a list of member selections and combines their answers:
 * counts add up, deletion needs every member's consent, and cameras and targets are joined without
 * duplicates. Null members are dropped on the way in, so the loops can dereference what the list
 * holds.
 */
#include "Commands/MultipleSelection.h"

#include <algorithm>
#include <set>

MultipleSelection::MultipleSelection(const std::vector<Member>& members)
{
    for (const Member& member : members)
        add(member);
}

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
    // Without this test an empty selection would fall through the loop and report that it can be
    // deleted.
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
    // Reverse of the deletion order: members A, B, C come back as C, B, A, so each finds its
    // element as its own deletion left it.
    for (auto member = mMembers.rbegin(); member != mMembers.rend(); ++member)
        (*member)->restoreItems();
}

void MultipleSelection::clear()
{
    for (const Member& member : mMembers)
        member->clear();
}

void MultipleSelection::invert()
{
    for (const Member& member : mMembers)
        member->invert();
}

std::vector<DozuViD::Camera*> MultipleSelection::visibleCameras() const
{
    std::set<DozuViD::Camera*> cameras;
    for (const Member& member : mMembers)
        for (DozuViD::Camera* camera : member->visibleCameras())
            cameras.insert(camera);
    return {cameras.begin(), cameras.end()};
}

bool MultipleSelection::merge(const Selection* other, bool add)
{
    bool merged = false;
    // The call stands left of the || on purpose; swapped, the short circuit would skip the members
    // after the first that merged.
    for (const Member& member : mMembers)
        merged = member->merge(other, add) || merged;
    return merged;
}

std::vector<WorkspaceObject> MultipleSelection::targets() const
{
    std::vector<WorkspaceObject> out;
    for (const Member& member : mMembers)
        if (member)
            for (const WorkspaceObject& element : member->targets())
                if (std::find(out.begin(), out.end(), element) == out.end())
                    out.push_back(element);
    return out;
}
