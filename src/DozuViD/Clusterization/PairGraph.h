#pragma once
// Undirected graph of a set of id pairs: one node per distinct id (added in
// ascending id order), one edge per pair (a pair and its reverse are two
// parallel edges; a pair (u, u) is a loop).
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <lemon/list_graph.h>

#include "DozuViD/Clusterization/LargestConnectedComponent.h"

namespace DozuViD {

class PairGraph {
public:
    explicit PairGraph(const IdPairs& pairs);
    ~PairGraph();
    PairGraph(const PairGraph&) = delete;
    PairGraph& operator=(const PairGraph&) = delete;

    const lemon::ListGraph& graph() const { return mGraph; }
    std::uint32_t idOf(lemon::ListGraph::Node node) const { return (*mIdOfNode)[node]; }
    lemon::ListGraph::Node nodeOf(std::uint32_t id) const { return mNodeOfId.at(id); }

private:
    lemon::ListGraph mGraph;
    std::map<std::uint32_t, lemon::ListGraph::Node> mNodeOfId;
    std::unique_ptr<lemon::ListGraph::NodeMap<std::uint32_t>> mIdOfNode;
};

// The nodes of every connected component, by component number (numbered in
// the graph's node order, breadth first).
std::map<std::uint32_t, std::set<lemon::ListGraph::Node>> groupComponents(const lemon::ListGraph& graph);

} // namespace DozuViD
