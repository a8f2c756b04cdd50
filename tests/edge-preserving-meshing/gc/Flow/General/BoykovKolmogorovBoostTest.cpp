// Our max flow beside Boost's boykov_kolmogorov_max_flow (its own
// translation unit: Boost.Graph is heavy to compile).
#include "RandomGraphs.h"

#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <gtest/gtest.h>

#include <algorithm>

using Gc::Flow::Origin;

namespace {

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using BoostGraph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS,
    boost::property<boost::vertex_index_t, long,
                    boost::property<boost::vertex_color_t, boost::default_color_type,
                                    boost::property<boost::vertex_distance_t, long,
                                                    boost::property<boost::vertex_predecessor_t, Traits::edge_descriptor>>>>,
    boost::property<boost::edge_capacity_t, long,
                    boost::property<boost::edge_residual_capacity_t, long,
                                    boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;

struct BoostRun {
    long flow = 0;
    std::vector<boost::default_color_type> colours;
};

BoostRun runBoost(const EpmTest::TestGraph& g)
{
    BoostGraph bg(g.nodes + 2);
    const int s = g.nodes, t = g.nodes + 1;
    auto capacity = boost::get(boost::edge_capacity, bg);
    auto reverse = boost::get(boost::edge_reverse, bg);
    const auto addPair = [&](int a, int b, long cap, long rev) {
        const auto e = boost::add_edge(a, b, bg).first;
        const auto r = boost::add_edge(b, a, bg).first;
        capacity[e] = cap;
        capacity[r] = rev;
        reverse[e] = r;
        reverse[r] = e;
    };
    for (const auto& a : g.arcs)
        if (a.from != a.to) // a self-loop carries no flow
            addPair(a.from, a.to, a.cap, a.revCap);
    // The part of a node's terminal capacities that flows straight from the
    // source through the node to the sink is taken off first: Boost makes a
    // node with equal terminal capacities a sink root with nothing left.
    long direct = 0;
    for (int i = 0; i < g.nodes; ++i) {
        const long common = std::min(g.source[i], g.sink[i]);
        direct += common;
        addPair(s, i, g.source[i] - common, 0);
        addPair(i, t, g.sink[i] - common, 0);
    }
    BoostRun run;
    run.flow = direct + boost::boykov_kolmogorov_max_flow(bg, s, t);
    auto colour = boost::get(boost::vertex_color, bg);
    for (int i = 0; i < g.nodes; ++i)
        run.colours.push_back(colour[i]);
    return run;
}

} // namespace

TEST(MaxFlowPeers, FlowsAndCutSidesAgreeWithBoost)
{
    using Colour = boost::color_traits<boost::default_color_type>;
    const auto graphs = EpmTest::comparisonGraphs();
    for (std::size_t k = 0; k < graphs.size(); ++k) {
        const EpmTest::TestGraph& g = graphs[k];
        Gc::Flow::General::BoykovKolmogorov<double, double, double> ours;
        ours.Init(g.nodes, g.arcs.size() + 1, g.nodes, g.nodes);
        for (const auto& a : g.arcs)
            ours.SetArcCap(a.from, a.to, a.cap, a.revCap);
        for (int i = 0; i < g.nodes; ++i)
            ours.SetTerminalArcCap(i, g.source[i], g.sink[i]);
        const BoostRun peer = runBoost(g);
        ASSERT_EQ(ours.FindMaxFlow(), double(peer.flow)) << "graph " << k;
        for (int i = 0; i < g.nodes; ++i) {
            // Boost colours the source tree black and the sink tree white.
            const Origin o = ours.NodeOrigin(i);
            ASSERT_EQ(o == Origin::Source, peer.colours[i] == Colour::black()) << "graph " << k << " node " << i;
            ASSERT_EQ(o == Origin::Sink, peer.colours[i] == Colour::white()) << "graph " << k << " node " << i;
        }
    }
}
