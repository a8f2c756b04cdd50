// Our max flow beside Debian's libmaxflow on the same graphs: flow values
// and both sides of the cut (the nodes the source still reaches and the
// nodes that still reach the sink are unique for every maximum flow).
#include "RandomGraphs.h"

#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

#include <gtest/gtest.h>
#include <maxflow.h>

using Gc::Flow::Origin;

namespace {

template <class T>
void compareWithLibmaxflow(const EpmTest::TestGraph& g, int index)
{
    Gc::Flow::General::BoykovKolmogorov<T, T, T> ours;
    ours.Init(g.nodes, g.arcs.size() + 1, g.nodes, g.nodes);
    maxflow::Graph<T, T, T> peer(g.nodes, int(g.arcs.size()) + 1);
    peer.add_node(g.nodes);
    for (const auto& a : g.arcs) {
        ours.SetArcCap(a.from, a.to, T(a.cap), T(a.revCap));
        peer.add_edge(a.from, a.to, T(a.cap), T(a.revCap));
    }
    for (int i = 0; i < g.nodes; ++i) {
        ours.SetTerminalArcCap(i, T(g.source[i]), T(g.sink[i]));
        peer.add_tweights(i, T(g.source[i]), T(g.sink[i]));
    }
    ASSERT_EQ(ours.FindMaxFlow(), peer.maxflow()) << "graph " << index;
    for (int i = 0; i < g.nodes; ++i) {
        const Origin o = ours.NodeOrigin(i);
        using P = maxflow::Graph<T, T, T>;
        // The peer reports a free node as the default segment it is given.
        ASSERT_EQ(o == Origin::Source, peer.what_segment(i, P::SINK) == P::SOURCE) << "graph " << index << " node " << i;
        ASSERT_EQ(o == Origin::Sink, peer.what_segment(i, P::SOURCE) == P::SINK) << "graph " << index << " node " << i;
    }
}

} // namespace

TEST(MaxFlowPeers, FlowsAndCutSidesAgreeWithLibmaxflow)
{
    const auto graphs = EpmTest::comparisonGraphs();
    ASSERT_EQ(graphs.size(), 200u);
    for (std::size_t k = 0; k < graphs.size(); ++k) {
        compareWithLibmaxflow<int>(graphs[k], int(k));
        compareWithLibmaxflow<float>(graphs[k], int(k));
        compareWithLibmaxflow<double>(graphs[k], int(k));
    }
}
