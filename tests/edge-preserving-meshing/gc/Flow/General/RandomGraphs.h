#pragma once
// Random s-t graphs for comparing max-flow solvers: 4-connected grids and
// graphs with random arcs, integer capacities (exact in float as well),
// some of them zero, fixed by their seed.
#include "VeskCore/Random.h"

#include <vector>

namespace EpmTest {

struct TestArc {
    int from, to, cap, revCap;
};

struct TestGraph {
    int nodes = 0;
    std::vector<TestArc> arcs;
    std::vector<int> source, sink; // terminal capacities per node
};

inline TestGraph gridGraph(int width, int height, unsigned seed)
{
    VeskCore::Random r(seed);
    TestGraph g;
    g.nodes = width * height;
    g.source.resize(g.nodes);
    g.sink.resize(g.nodes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // Data terms: about a third of the nodes lean to each terminal.
            const int kind = r.nextBelow(3);
            g.source[i] = kind == 0 ? r.nextBelow(60) : 0;
            g.sink[i] = kind == 1 ? r.nextBelow(60) : (kind == 2 ? r.nextBelow(5) : 0);
            if (x + 1 < width)
                g.arcs.push_back({i, i + 1, r.nextBelow(30), r.nextBelow(30)});
            if (y + 1 < height)
                g.arcs.push_back({i, i + width, r.nextBelow(30), r.nextBelow(30)});
        }
    return g;
}

inline TestGraph randomGraph(int nodes, int arcs, unsigned seed)
{
    VeskCore::Random r(seed);
    TestGraph g;
    g.nodes = nodes;
    g.source.resize(nodes);
    g.sink.resize(nodes);
    for (int i = 0; i < nodes; ++i) {
        g.source[i] = r.nextBelow(4) == 0 ? r.nextBelow(100) : 0;
        g.sink[i] = r.nextBelow(4) == 0 ? r.nextBelow(100) : 0;
    }
    for (int k = 0; k < arcs; ++k) {
        const int a = r.nextBelow(nodes), b = r.nextBelow(nodes);
        const bool oneWay = r.nextBelow(2) == 0;
        g.arcs.push_back({a, b, r.nextBelow(50), oneWay ? 0 : r.nextBelow(50)});
    }
    return g;
}

// The 200 graphs of the comparison: grids and random graphs of growing size.
inline std::vector<TestGraph> comparisonGraphs()
{
    std::vector<TestGraph> graphs;
    for (unsigned s = 0; s < 100; ++s)
        graphs.push_back(gridGraph(3 + int(s % 10) * 4, 2 + int(s / 10) * 3, 1000 + s));
    for (unsigned s = 0; s < 100; ++s) {
        const int n = 2 + int(s) * 15;
        graphs.push_back(randomGraph(n, n * (1 + int(s % 4)), 5000 + s));
    }
    return graphs;
}

} // namespace EpmTest
