/*
 * Turns the scored pairs into a graph with one node per photograph and keeps the edges that
 * Kruskal's algorithm selects. Photographs that no chain of pairs connects end up in separate
 * trees.
 */
#include "DozuViD/CameraNetwork.h"

#include <map>

#include <lemon/kruskal.h>
#include <lemon/list_graph.h>

namespace DozuViD {

CameraNetwork buildCameraNetwork(const std::vector<CandidatePair>& candidates)
{
    CameraNetwork network;
    if (candidates.empty())
        return network;
    std::set<int> indices;
    for (const CandidatePair& c : candidates) {
        indices.insert(std::get<1>(c));
        indices.insert(std::get<2>(c));
    }
    lemon::ListGraph graph;
    std::map<int, lemon::ListGraph::Node> nodeOf;
    // LEMON's graph maps grow with the graph, so this one can be created before any node exists.
    lemon::ListGraph::NodeMap<int> indexOf(graph);
    for (int index : indices) {
        const lemon::ListGraph::Node node = graph.addNode();
        nodeOf[index] = node;
        indexOf[node] = index;
    }
    lemon::ListGraph::EdgeMap<double> cost(graph);
    for (const CandidatePair& c : candidates) {
        const lemon::ListGraph::Edge edge = graph.addEdge(nodeOf[std::get<1>(c)], nodeOf[std::get<2>(c)]);
        // Kruskal minimises, so scores are negated. Pairs 0-1 (0.9), 1-2 (0.8) and 0-2 (0.5) keep
        // the first two.
        cost[edge] = -std::get<0>(c);
    }
    lemon::ListGraph::EdgeMap<bool> inForest(graph, false);
    lemon::kruskal(graph, cost, inForest);
    for (lemon::ListGraph::EdgeIt e(graph); e != lemon::INVALID; ++e) {
        if (!inForest[e])
            continue;
        const int a = indexOf[graph.u(e)], b = indexOf[graph.v(e)];
        network.insert(std::make_pair(std::min(a, b), std::max(a, b)));
    }
    return network;
}

} // namespace DozuViD
