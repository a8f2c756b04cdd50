// The caches of the edge-preserving meshing: the capacity graph and the
// tetrahedralization.
#include "FuzzEntries.h"
#include "FuzzInput.h"

#include "edge-preserving-meshing/Graph.h"
#include "edge-preserving-meshing/Triangulation.h"

#include <cmath>

namespace VeskFuzz {

// The graph of four nodes and the triangulation over eight vertices of
// the seeds, both under key 7.
bool meshingCache(const std::uint8_t* data, std::size_t size)
{
    const Choice c = choose(data, size, 2);
    static const std::string base = scratchFolder("meshing") + "cache";
    writeFile(base + ".dat", c.data, c.size);
    if (c.reader == 0) {
        VeskQuillon::Graph graph(4);
        if (!graph.load(base, 7))
            return false;
        // Neighbours are nodes of the graph, capacities sum to a number.
        if (!std::isfinite(graph.getTotalCapacity()))
            __builtin_trap();
        for (std::int32_t i = 0; i < 4; ++i)
            for (int k = 0; k < VeskQuillon::Graph::kSlots; ++k) {
                const std::int32_t j = graph.getNeighbour(i, k);
                if (j < -1 || j >= 4)
                    __builtin_trap();
            }
        return true;
    }
    VeskQuillon::Triangulation triangulation;
    if (!triangulation.read(base, 7, 8)) {
        // A refused file leaves the triangulation empty.
        if (triangulation.getTetrahedraCount() != 0 || triangulation.getFacesCount() != 0)
            __builtin_trap();
        return false;
    }
    for (const VeskQuillon::Face& f : triangulation.getFaces())
        for (int s = 0; s < f.getSideInfoCount(); ++s)
            if (f.getTetrahedronIdx(s) < 0 || f.getTetrahedronIdx(s) >= triangulation.getTetrahedraCount())
                __builtin_trap();
    return true;
}

} // namespace VeskFuzz
