/*
 * Stores polygons of varying size back to back and finds them through a table of start offsets
 * that has one entry more than there are polygons.
 */
#pragma once
// Polygons of vertex indices in one flat array: polygon i is
// indices[starts[i]] .. indices[starts[i + 1] - 1].
#include <initializer_list>
#include <vector>

namespace Poisson {

class PolygonList {
public:
    PolygonList() = default;
    PolygonList(std::initializer_list<std::initializer_list<int>> polygons)
    {
        for (const auto& p : polygons)
            add(p.begin(), int(p.size()));
    }

    std::vector<int> indices;
    // The leading 0 must stay even in an empty list, or size() would give -1. After adding 3 and
    // then 4 corners this is {0, 3, 7}, so count(1) is 7 - 3 = 4.
    std::vector<int> starts{0};

    int size() const { return int(starts.size()) - 1; }
    bool empty() const { return size() == 0; }
    int count(int i) const { return starts[i + 1] - starts[i]; }
    const int* operator[](int i) const { return indices.data() + starts[i]; }
    int* operator[](int i) { return indices.data() + starts[i]; }
    std::vector<int> polygon(int i) const { return std::vector<int>((*this)[i], (*this)[i] + count(i)); }

    // p must not point into indices, because a vector cannot insert a range of its own elements.
    void add(const int* p, int n)
    {
        indices.insert(indices.end(), p, p + n);
        starts.push_back(int(indices.size()));
    }
    void add(const std::vector<int>& p) { add(p.data(), int(p.size())); }
    void clear()
    {
        indices.clear();
        starts.assign(1, 0);
    }
    // Swapping with fresh vectors gives up the storage, which clear() keeps for reuse.
    void release()
    {
        std::vector<int>().swap(indices);
        std::vector<int>(1, 0).swap(starts);
    }
    void reserve(std::size_t polygons, std::size_t corners)
    {
        starts.reserve(polygons + 1);
        indices.reserve(corners);
    }
};

} // namespace Poisson
