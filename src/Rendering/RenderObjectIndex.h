#pragma once
// The render document's index of its render objects by name, beside its
// maps by element (which own the lookup): several render objects may bear
// one name, and an entry never evicts another, so every object stays
// reachable and is deleted once.
#include <map>
#include <string>
#include <vector>

class AbstractRenderObject;

class RenderObjectIndex {
public:
    // Enters the object under its current name; an object already entered
    // keeps its one entry.
    void insert(AbstractRenderObject* object);
    void remove(AbstractRenderObject* object);
    bool contains(const AbstractRenderObject* object) const;
    // The first object entered under the name, or null.
    AbstractRenderObject* find(const std::string& name) const;
    std::vector<AbstractRenderObject*> objectsNamed(const std::string& name) const;
    // Gives an entered object the name and moves its entry; objects of the
    // old or the new name keep theirs. False for an object not entered.
    bool rename(AbstractRenderObject* object, const std::string& name);

    // Every entered object in name order.
    std::vector<AbstractRenderObject*> all() const;

    std::size_t size() const { return mByName.size(); }
    void clear() { mByName.clear(); }

private:
    template <class Map>
    static auto entryIn(Map& map, const AbstractRenderObject* object) -> decltype(map.begin());

    // Equal names keep the order of insertion.
    std::multimap<std::string, AbstractRenderObject*> mByName;
};
