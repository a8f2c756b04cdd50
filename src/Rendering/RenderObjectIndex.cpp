/*
 * Finds render objects by name, where several objects may share one name and the pointer tells
 * them apart. Each entry is keyed by the name the object had when it was inserted or last renamed
 * through the index. The index never deletes an object, so one must be removed before it is
 * destroyed: the lookups by pointer go on to use its name.
 */
#include "Rendering/RenderObjectIndex.h"

#include "Rendering/AbstractRenderObject.h"

// A template so that const and non-const callers each get their own iterator type. A null or
// unlisted object gives end().
template <class Map>
auto RenderObjectIndex::entryIn(Map& map, const AbstractRenderObject* object) -> decltype(map.begin())
{
    if (!object)
        return map.end();
    auto range = map.equal_range(object->name());
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == object)
            return it;
    // Renamed behind the index's back: look everywhere.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->second == object)
            return it;
    return map.end();
}

void RenderObjectIndex::insert(AbstractRenderObject* object)
{
    // The lookup by pointer keeps a second insert of the same object from adding a duplicate
    // entry.
    if (object && entryIn(mByName, object) == mByName.end())
        mByName.emplace(object->name(), object);
}

void RenderObjectIndex::remove(AbstractRenderObject* object)
{
    auto it = entryIn(mByName, object);
    if (it != mByName.end())
        mByName.erase(it);
}

bool RenderObjectIndex::contains(const AbstractRenderObject* object) const
{
    return entryIn(mByName, object) != mByName.end();
}

AbstractRenderObject* RenderObjectIndex::find(const std::string& name) const
{
    // Goes by the stored key alone, without the full search of entryIn. For a shared name it
    // returns just one of the objects; objectsNamed gives them all.
    auto it = mByName.find(name);
    return it == mByName.end() ? nullptr : it->second;
}

std::vector<AbstractRenderObject*> RenderObjectIndex::objectsNamed(const std::string& name) const
{
    std::vector<AbstractRenderObject*> objects;
    auto range = mByName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        objects.push_back(it->second);
    return objects;
}

bool RenderObjectIndex::rename(AbstractRenderObject* object, const std::string& name)
{
    // An object that is not listed keeps its old name. For a listed one the entry is replaced,
    // because the key of a map entry cannot be changed in place.
    auto it = entryIn(mByName, object);
    if (it == mByName.end())
        return false;
    mByName.erase(it);
    object->setName(name);
    mByName.emplace(name, object);
    return true;
}

std::vector<AbstractRenderObject*> RenderObjectIndex::all() const
{
    std::vector<AbstractRenderObject*> objects;
    objects.reserve(mByName.size());
    for (const auto& entry : mByName)
        objects.push_back(entry.second);
    return objects;
}
