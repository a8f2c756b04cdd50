#pragma once
// Per-node data kept apart from the nodes: a slot per node serial (-1 for a
// node without data) into a list of values.
#include "poisson-reconstruction/OctNode.h"

#include <vector>

namespace Poisson {

template <class T>
class NodeDataTable {
public:
    std::vector<int> slots;
    std::vector<T> values;

    void grow(std::size_t n)
    {
        if (slots.size() < n)
            slots.resize(n, -1);
    }
    bool has(const OctNode* node) const { return find(node) != nullptr; }
    const T* find(const OctNode* node) const
    {
        const int i = node->serial;
        if (i < 0 || std::size_t(i) >= slots.size() || slots[i] < 0)
            return nullptr;
        return &values[slots[i]];
    }
    T* find(const OctNode* node)
    {
        return const_cast<T*>(static_cast<const NodeDataTable*>(this)->find(node));
    }
    // The node's value, appended (value-initialised) when it has none.
    T& insert(const OctNode* node)
    {
        const int i = node->serial;
        if (std::size_t(i) >= slots.size())
            grow(std::max<std::size_t>(std::size_t(nodeCounter), std::size_t(i) + 1));
        if (slots[i] < 0) {
            slots[i] = int(values.size());
            values.emplace_back();
        }
        return values[slots[i]];
    }
    // map[i] is the previous serial of the node now numbered i.
    void renumber(const std::vector<int>& map)
    {
        std::vector<int> old;
        old.swap(slots);
        slots.assign(map.size(), -1);
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i] >= 0 && std::size_t(map[i]) < old.size())
                slots[i] = old[map[i]];
    }
    void clear()
    {
        std::vector<int>().swap(slots);
        std::vector<T>().swap(values);
    }
};

} // namespace Poisson
