/*
 * Turns id pairs into a graph, splits it into connected components and returns the ids of the
 * largest one. Nodes are handles into their graph, so largestConnectedComponent keeps its local
 * graph alive until idOf has turned the chosen nodes back into ids.
 */
#include "DozuViD/Clusterization/PairGraph.h"

#include <lemon/connectivity.h>

namespace DozuViD {

PairGraph::PairGraph(const IdPairs& pairs)
{
    std::set<std::uint32_t> ids;
    for (const auto& p : pairs) {
        ids.insert(p.first);
        ids.insert(p.second);
    }
    // Attached while the graph is still empty; LEMON extends a registered node map as nodes are
    // added.
    mIdOfNode = std::make_unique<lemon::ListGraph::NodeMap<std::uint32_t>>(mGraph);
    for (std::uint32_t id : ids) {
        const lemon::ListGraph::Node node = mGraph.addNode();
        mNodeOfId[id] = node;
        (*mIdOfNode)[node] = id;
    }
    for (const auto& p : pairs)
        mGraph.addEdge(mNodeOfId[p.first], mNodeOfId[p.second]);
}

PairGraph::~PairGraph() = default;

std::map<std::uint32_t, std::set<lemon::ListGraph::Node>> groupComponents(const lemon::ListGraph& graph)
{
    lemon::ListGraph::NodeMap<int> component(graph);
    lemon::connectedComponents(graph, component);
    std::map<std::uint32_t, std::set<lemon::ListGraph::Node>> groups;
    for (lemon::ListGraph::NodeIt n(graph); n != lemon::INVALID; ++n)
        groups[static_cast<std::uint32_t>(component[n])].insert(n);
    return groups;
}

std::set<std::uint32_t> largestConnectedComponent(const IdPairs& pairs)
{
    std::set<std::uint32_t> result;
    if (pairs.empty())
        return result;
    const PairGraph graph(pairs);
    const auto groups = groupComponents(graph.graph());
    const std::set<lemon::ListGraph::Node>* best = nullptr;
    // The strict comparison keeps the lowest component number on a tie: sizes 3, 5, 5 pick
    // component 1.
    for (const auto& g : groups)
        if (!best || g.second.size() > best->size())
            best = &g.second;
    if (best)
        for (const lemon::ListGraph::Node n : *best)
            result.insert(graph.idOf(n));
    return result;
}

} // namespace DozuViD
