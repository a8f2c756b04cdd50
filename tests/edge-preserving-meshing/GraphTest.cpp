/*
 * Checks how Graph stores arcs and terminal capacities, computes a cut, reports statistics, saves
 * itself to disk and takes additions from several threads. The tests size a graph, call init, add
 * capacities and then read the result back through the getters or findMaxFlow. fillSmallGraph
 * gives the statistics and cache tests the same known numbers. Refused calls are recognised by
 * their log text, so a LogCapture has to exist before the call that is expected to log.
 */
#include "edge-preserving-meshing/Graph.h"

#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "VeskCore/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

using namespace VeskQuillon;

namespace {

// A graph of 100 nodes with a few capacities.
void fillSmallGraph(Graph& g)
{
    g.init();
    g.addCapacity(3, 8, 1.5f);
    g.addCapacity(8, 3, 2.0f);
    g.addCapacity(5, 6, 1.0f);
    g.addSourceCapacity(3, 4.0f);
    // Node 99 is the last valid index, so the graph passed in needs at least 100 nodes.
    g.addSinkCapacity(99, 2.5f);
}

} // namespace

// A node keeps its outgoing arcs in four slots, filled in order of first use; the opposite
// direction is a separate arc stored at the other node. Adding the same pair again accumulates in
// its slot: 1.5 + 1.5 = 3.0 for 3 to 8, while 8 to 3 stays 2.0.
TEST(Graph, ArcsClaimSlotsPerDirection)
{
    Graph g(10);
    g.init();
    g.addCapacity(3, 8, 1.5f);
    g.addCapacity(3, 8, 1.5f);
    g.addCapacity(8, 3, 2.0f);
    EXPECT_EQ(g.getCapacity(3, 8), 3.0f);
    EXPECT_EQ(g.getCapacity(8, 3), 2.0f);
    EXPECT_EQ(g.getNeighbour(3, 0), 8);
    // -1 marks a free slot: the second addition of 3 to 8 reused slot 0 instead of claiming
    // another.
    EXPECT_EQ(g.getNeighbour(3, 1), -1);
    g.scaleCapacity(3, 8, 2.0f);
    g.setCapacity(8, 3, 7.0f);
    EXPECT_EQ(g.getCapacity(3, 8), 6.0f);
    EXPECT_EQ(g.getCapacity(8, 3), 7.0f);

    VeskTest::LogCapture log;
    for (int j : {1, 2, 4, 6})
        g.addCapacity(5, j, 1.0f);
    // All four slots of node 5 are taken, so a fifth distinct neighbour is refused and the stored
    // four stay as they were.
    g.addCapacity(5, 9, 1.0f);
    EXPECT_TRUE(log.contains("Graph::addCapacity - Invalid indices : 5 / 9"));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(g.getNeighbour(5, k), std::vector<int>({1, 2, 4, 6})[std::size_t(k)]);
    EXPECT_EQ(g.getCapacity(2, 7), 0.0f);
    EXPECT_TRUE(log.contains("Graph::getCapacity - Invalid indices : 2 / 7"));
    // Setting and scaling work only on an arc that addCapacity has created. For an unknown pair
    // they log and claim no slot, so slot 0 of node 2 is still free below.
    g.setCapacity(2, 7, 1.0f);
    g.scaleCapacity(2, 7, 1.0f);
    EXPECT_TRUE(log.contains("Graph::setCapacity - Invalid indices : 2 / 7"));
    EXPECT_TRUE(log.contains("Graph::scaleCapacity - Invalid indices : 2 / 7"));
    EXPECT_EQ(g.getNeighbour(2, 0), -1);
    // Nodes outside the graph are refused too.
    g.addCapacity(10, 1, 1.0f);
    g.addSourceCapacity(-1, 1.0f);
    EXPECT_TRUE(log.contains("Graph::addCapacity - Invalid indices : 10 / 1"));
    EXPECT_TRUE(log.contains("Graph::addSourceCapacity - Invalid index : -1"));
}

TEST(Graph, CutFollowsTheArcsAndTerminals)
{
    // 0 - 1 - 2 - 3 in a chain; the source pulls 0, the sink 3; the weak
    // arc between 1 and 2 is cut. One-sided pairs get a zero reverse arc.
    Graph g(4);
    g.init();
    g.addCapacity(0, 1, 5.0f);
    g.addCapacity(1, 0, 5.0f);
    g.addCapacity(1, 2, 0.5f);
    g.addCapacity(2, 3, 5.0f);
    g.addCapacity(3, 2, 5.0f);
    g.addSourceCapacity(0, 10.0f);
    g.addSinkCapacity(3, 10.0f);
    double flow = 0.0;
    // True marks the sink side of the cut. The only path from source to sink runs through the 0.5
    // arc, which limits the flow and separates nodes 0 and 1 from 2 and 3.
    EXPECT_EQ(g.findMaxFlow(&flow), (std::vector<bool>{false, false, true, true}));
    EXPECT_FLOAT_EQ(flow, 0.5);

    Graph zero(3);
    zero.init();
    zero.addCapacity(0, 1, 0.0f);
    // With no flow and no terminals, no node ends up on the sink side; the result still has one
    // entry per node.
    EXPECT_EQ(zero.findMaxFlow(), (std::vector<bool>{false, false, false}));

    VeskTest::LogCapture log;
    Graph none(0);
    none.init();
    EXPECT_TRUE(none.findMaxFlow().empty());
    EXPECT_TRUE(log.contains("Graph::init - Invalid number of nodes."));
    EXPECT_TRUE(log.contains("Graph::findMaxFlow - Invalid graph."));
}

TEST(Graph, StatisticsOverAllCapacities)
{
    Graph g(100);
    fillSmallGraph(g);
    EXPECT_EQ(g.getMaxCapacity(), 4.0f);
    EXPECT_EQ(g.getMinCapacity(), 0.0f);
    EXPECT_DOUBLE_EQ(g.getTotalCapacity(), 11.0);
    // The mean counts empty slots too: 100 nodes times four arcs plus source and sink gives 600
    // values. The sum is 1.5 + 2 + 1 + 4 + 2.5 = 11.
    EXPECT_DOUBLE_EQ(g.getMeanCapacity(), 11.0 / 600.0);
    // Per node, the outgoing arcs and both terminals count: 1.5 + 4 = 5.5 over six values. The arc
    // from 8 into 3 belongs to node 8.
    EXPECT_DOUBLE_EQ(g.getTotalCapacity(3), 5.5);
    EXPECT_DOUBLE_EQ(g.getMeanCapacity(3), 5.5 / 6.0);
    EXPECT_EQ(g.getMaxSinkCapacity(), 2.5f);
    EXPECT_DOUBLE_EQ(g.getMeanSourceCapacity(), 0.04);
    // Divides by the largest capacity, 4: the source arc of node 3 becomes 1 and the arc from 8 to
    // 3 becomes 2 / 4 = 0.5.
    g.normalize();
    EXPECT_EQ(g.getSourceCapacity(3), 1.0f);
    EXPECT_EQ(g.getCapacity(8, 3), 0.5f);
    // Deliberately without init: the statistics return 0 rather than dividing by an empty count.
    Graph empty(5);
    EXPECT_EQ(empty.getMaxCapacity(), 0.0f);
    EXPECT_EQ(empty.getMeanSinkCapacity(), 0.0);
}

TEST(GraphCache, RoundTripAndStaleOrDamagedFiles)
{
    VeskTest::TempFolder dir("epm_graph");
    Graph g(100);
    fillSmallGraph(g);
    ASSERT_TRUE(g.save(dir.path("graph"), 42));
    // An 8-byte header, then for 100 nodes four 4-byte neighbours, four 4-byte arc capacities and
    // two terminal capacities: 8 + 1600 + 1600 + 800 = 4008. The offsets patched below rely on
    // this layout.
    EXPECT_EQ(std::filesystem::file_size(dir.path("graph.dat")), 4008u);
    Graph back(100);
    ASSERT_TRUE(back.load(dir.path("graph"), 42));
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(back.getNeighbour(i, k), g.getNeighbour(i, k));
            EXPECT_EQ(back.getSlotCapacity(i, k), g.getSlotCapacity(i, k));
        }
        EXPECT_EQ(back.getSourceCapacity(i), g.getSourceCapacity(i));
        EXPECT_EQ(back.getSinkCapacity(i), g.getSinkCapacity(i));
    }

    const std::string good = VeskTest::TempFolder::read(dir.path("graph.dat"));
    // Overwrites sizeof v bytes in a copy of the good file, so the length stays right and only the
    // patched value can cause the rejection. The type of v matters: it must be 4 bytes wide, like
    // the fields.
    const auto with = [&](std::size_t at, auto v) {
        std::string b = good;
        std::memcpy(&b[at], &v, sizeof v);
        return b;
    };
    // Offset of the first arc capacity, after the header and the neighbour table; another 16 * 100
    // bytes on, the terminal capacities begin.
    const std::size_t capacities = 8 + 16 * 100;
    struct Case {
        const char* what;
        std::string bytes;
        int key;
        int nodes;
    } cases[] = {
        {"another key", good, 43, 100},
        {"another node count", good, 42, 99},
        {"truncated", good.substr(0, 4000), 42, 100},
        {"trailing bytes", good + "1234", 42, 100},
        {"node count 0", with(4, std::int32_t(0)), 42, 100},
        {"neighbour beyond the graph", with(8, std::int32_t(100)), 42, 100},
        {"neighbour -2", with(8, std::int32_t(-2)), 42, 100},
        {"negative arc capacity", with(capacities, -1.0f), 42, 100},
        {"not a number", with(capacities + 16 * 100, std::numeric_limits<float>::quiet_NaN()), 42, 100},
    };
    for (const Case& c : cases) {
        dir.write("bad.dat", c.bytes);
        Graph bad(c.nodes);
        // Initialised first, so the empty cut below shows that a failed load leaves the graph
        // invalid, not merely full of zeros.
        bad.init();
        EXPECT_FALSE(bad.load(dir.path("bad"), c.key)) << c.what;
        EXPECT_EQ(bad.getMaxCapacity(), 0.0f) << c.what;
        EXPECT_TRUE(bad.findMaxFlow().empty()) << c.what;
    }
    Graph missing(100);
    EXPECT_FALSE(missing.load(dir.path("nothing"), 42));

    // A full disk is a failure and leaves no file.
    const int status = VeskTest::runWithFileSizeLimit(1000, [&] { return g.save(dir.path("full"), 1) ? 0 : 1; });
    // The 1000-byte limit is below the 4008 bytes needed, so save has to report failure, which the
    // callback turns into status 1.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path("full.dat")));
}

// Every node gets four distinct neighbours, and every thread adds 1 to all
// of them in its own order: each slot must end with one neighbour and the
// thread count, whatever the interleaving. (With one lock per node pair two
// threads could claim the same free slot of a node for two neighbours.)
TEST(Graph, ConcurrentAdditionsLoseNoArc)
{
    const int n = 4000, threads = 8;
    std::vector<std::array<int, 4>> neighbours(n);
    VeskCore::Random r(11);
    for (int i = 0; i < n; ++i) {
        std::set<int> s;
        while (s.size() < 4) {
            const int j = r.nextBelow(n);
            if (j != i)
                s.insert(j);
        }
        std::copy(s.begin(), s.end(), neighbours[std::size_t(i)].begin());
    }
    Graph g(n);
    g.init();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            VeskCore::Random order(100 + unsigned(t));
            std::vector<std::pair<int, int>> ops;
            for (int i = 0; i < n; ++i)
                for (int j : neighbours[std::size_t(i)])
                    ops.emplace_back(i, j);
            // Fisher-Yates shuffle, seeded differently per thread, so the threads reach the same
            // node's free slots in different orders.
            for (std::size_t k = ops.size(); k > 1; --k)
                std::swap(ops[k - 1], ops[std::size_t(order.nextBelow(int(k)))]);
            for (const auto& [i, j] : ops) {
                g.addCapacity(i, j, 1.0f);
                g.addSourceCapacity(j, 1.0f);
            }
        });
    // Joining comes before any check: the reads below then see finished sums, and a failing ASSERT
    // cannot leave the test while threads still run.
    for (auto& th : pool)
        th.join();
    for (int i = 0; i < n; ++i) {
        std::set<int> seen;
        for (int k = 0; k < 4; ++k) {
            seen.insert(g.getNeighbour(i, k));
            ASSERT_EQ(g.getSlotCapacity(i, k), float(threads)) << "node " << i;
        }
        // Compared as sets because the slot order depends on which thread came first. A neighbour
        // stored in two slots would leave fewer than four distinct entries and fail here.
        ASSERT_EQ(seen, std::set<int>(neighbours[std::size_t(i)].begin(), neighbours[std::size_t(i)].end()));
    }
    double source = 0.0;
    for (int i = 0; i < n; ++i)
        source += g.getSourceCapacity(i);
    // 4000 * 4 * 8 = 128000 additions of 1. Whole numbers this small are exact in float, so a
    // single lost update shows.
    EXPECT_EQ(source, double(n) * 4 * threads);
}
