/*
 * Drives BoykovKolmogorov through its required call order: Init, then arc and terminal capacities,
 * then FindMaxFlow, then NodeOrigin. Flow values and cut sides are compared with results small
 * enough to work out by hand, and refused calls are compared by exact message text through
 * messageOf. A finished flow closes the graph, so a further computation or capacity needs a new
 * Init. Most tests use the float instance; the typed suite at the end repeats one network for int,
 * float and double.
 */
#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"
#include "edge-preserving-meshing/gc/System/IndexOutOfRangeException.h"
#include "edge-preserving-meshing/gc/System/InvalidOperationException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Gc::Flow::Origin;
using BK = Gc::Flow::General::BoykovKolmogorov<float, float, float>;

namespace {

// Runs the call and returns the message of the exception of type E it throws.
template <class E>
std::string messageOf(const std::function<void()>& call, std::string* function = nullptr)
{
    // The result is text in all three outcomes, so a failed EXPECT_EQ shows which message, or
    // which marker, came instead of the expected one. Types derived from E match as well, since
    // the catch is by reference.
    try {
        call();
    } catch (const E& e) {
        if (function)
            *function = e.function();
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

} // namespace

TEST(BoykovKolmogorov, InitWithAZeroArgumentLeavesTheObjectEmpty)
{
    // A valid graph with an arc comes first, so the refused Init calls below must also discard
    // existing state. If the old graph survived, the SetArcCap after the failure would succeed
    // instead of asking for Init.
    BK bk;
    bk.Init(2, 1, 2, 2);
    bk.SetArcCap(0, 1, 1, 1);
    // Four rows, each with a single zero in a different position, so that no argument is left
    // unchecked.
    for (const auto& args : {std::array<std::size_t, 4>{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}}) {
        EXPECT_EQ(messageOf<Gc::System::ArgumentException>([&] { bk.Init(args[0], args[1], args[2], args[3]); }),
                  "Empty graph.");
        EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.SetArcCap(0, 1, 1, 1); }),
                  "Call Init method before adding arcs.");
    }
}

TEST(BoykovKolmogorov, ZeroArcsUseNoSlotAndTheSlotsAreBoundedByMaxArcs)
{
    BK bk;
    // Five arc pairs give the limit of 10 in the message, as a pair takes two slots, one per
    // direction. The all-zero pair set first must take none: otherwise the fifth pair of the loop
    // would already overflow, outside messageOf.
    bk.Init(3, 5, 3, 3);
    bk.SetArcCap(0, 1, 0, 0);
    for (int i = 0; i < 5; ++i)
        bk.SetArcCap(0, 1, 1, 0);
    std::string function;
    EXPECT_EQ(messageOf<Gc::System::OverflowException>([&] { bk.SetArcCap(1, 2, 1, 0); }, &function),
              "Arc count overflow. Max arcs=10.");
    EXPECT_EQ(function, "Gc::Flow::General::BoykovKolmogorov<float,float,float>::SetArcCap");
    // The graph is still full here, yet the message is about the negative capacity, so that check
    // has to come before the one for free slots.
    EXPECT_EQ(messageOf<Gc::System::ArgumentException>([&] { bk.SetArcCap(1, 2, 1, -1); }),
              "Arcs with negative capacity are not supported.");
}

// A node's arcs come most recent first, however the pairs were set: node 0
// reaches the sink through node 2 (set last, 1.5) before node 1 (1). On the
// common part of node 3 the flow's sum rounds to 2^24 + 4 in that order,
// to 2^24 + 2 in the other. Enough more pairs (zero ones and loops among
// them, none touching the first four nodes) lay the arcs out on threads.
TEST(BoykovKolmogorov, ArcsAreLaidOutMostRecentFirst)
{
    // Four combinations: pairs set together or singly, with and without the 100000 extra ones. The
    // expected flow is the same in all four.
    for (const bool atOnce : {false, true})
        for (const int more : {0, 100000}) {
            const int nodes = 4 + 1000;
            std::vector<BK::ArcPair> pairs = {{0, 1, 5, 0}, {0, 2, 5, 0}};
            // The extra pairs stay within nodes 4 to 1003, which have no terminal capacity and so
            // add nothing to the flow. Loops appear when k is a multiple of 500: k = 500 gives 504
            // for both ends, as 3500 % 1000 is 500.
            for (int k = 0; k < more; ++k)
                pairs.push_back({std::uint32_t(4 + k % 1000), std::uint32_t(4 + (k * 7) % 1000), float(k % 3), 1.0f});
            BK bk;
            bk.Init(nodes, pairs.size(), nodes, nodes);
            if (atOnce)
                bk.SetArcCaps(pairs);
            else
                for (const BK::ArcPair& p : pairs)
                    bk.SetArcCap(p.n1, p.n2, p.cap, p.revCap);
            bk.SetTerminalArcCap(0, 10, 0);
            bk.SetTerminalArcCap(1, 0, 1);
            bk.SetTerminalArcCap(2, 0, 1.5f);
            // Above 2^24 a float moves in steps of 2, which makes the order of additions visible.
            // 16777216 + 1.5 rounds to 16777218, and adding 1 gives a tie that rounds to the even
            // neighbour 16777220. With 1 first, that tie falls back to 16777216, and 1.5 then
            // gives 16777218.
            bk.SetTerminalArcCap(3, 16777216.0f, 16777216.0f);
            EXPECT_EQ(bk.FindMaxFlow(), 16777220.0f) << atOnce << " " << more;
            // Node 0 sends 2.5 of its 10 and keeps a link to the source. Node 2 has filled its
            // sink capacity but is still reached over the arc from node 0, which has 3.5 left.
            EXPECT_EQ(bk.NodeOrigin(0), Origin::Source);
            EXPECT_EQ(bk.NodeOrigin(2), Origin::Source);
        }
}

TEST(BoykovKolmogorov, PairsSetAtOnceAreRefusedAsOneByOne)
{
    // A negative capacity, a node out of range, one pair past the limit.
    const std::vector<BK::ArcPair> bad[] = {{{0, 1, 1, 0}, {1, 2, 1, -1}},
                                            {{0, 1, 1, 0}, {4, 0, 1, 0}},
                                            {{0, 1, 1, 0}, {1, 2, 0, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}}};
    for (const std::vector<BK::ArcPair>& pairs : bad) {
        // Both objects allow two pairs. The third list holds four, of which the all-zero one is
        // free, so the last is the third to need slots and overflows.
        BK one, all;
        one.Init(4, 2, 4, 4);
        all.Init(4, 2, 4, 4);
        // The same marker as messageOf returns, so both ways of setting the pairs are compared as
        // plain text.
        std::string expected = "<no exception>";
        try {
            for (const BK::ArcPair& p : pairs)
                one.SetArcCap(p.n1, p.n2, p.cap, p.revCap);
        } catch (const Gc::System::Exception& e) {
            expected = e.what();
        }
        // Without this check the test would also pass if both ways accepted the bad list.
        EXPECT_NE(expected, "<no exception>");
        EXPECT_EQ(messageOf<Gc::System::Exception>([&] { all.SetArcCaps(pairs); }), expected);
    }
}

TEST(BoykovKolmogorov, NodeIndicesAreCheckedWithTheirMessages)
{
    // Index 4 is the first one past the end of a four-node graph. The terminal call reports an
    // IndexOutOfRangeException, the arc call an ArgumentException that names both ends.
    BK bk;
    bk.Init(4, 4, 4, 4);
    EXPECT_EQ(messageOf<Gc::System::IndexOutOfRangeException>([&] { bk.SetTerminalArcCap(4, 1, 0); }),
              "Invalid node index. Nodes=4, node=4.");
    EXPECT_EQ(messageOf<Gc::System::ArgumentException>([&] { bk.SetArcCap(4, 0, 1, 0); }),
              "Invalid node index. Nodes=4, n1=4, n2=0.");
    // NodeOrigin refuses to answer before a flow exists, so the flow is computed even for this
    // graph without arcs; otherwise the index check would not be reached.
    bk.FindMaxFlow();
    EXPECT_EQ(messageOf<Gc::System::IndexOutOfRangeException>([&] { bk.NodeOrigin(4); }),
              "Invalid node index. Nodes=4, node=4.");
}

TEST(BoykovKolmogorov, CallsOutOfOrderAreRefused)
{
    // Walks one object through its states: before Init no flow can be computed, after Init no
    // origin can be asked for, and after FindMaxFlow neither another flow nor new capacities are
    // accepted.
    BK bk;
    EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.FindMaxFlow(); }),
              "Call Init method before computing maximum flow.");
    bk.Init(2, 1, 2, 2);
    EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.NodeOrigin(0); }),
              "Compute the maximum flow first before calling this method.");
    bk.FindMaxFlow();
    EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.FindMaxFlow(); }),
              "Call Init method before computing maximum flow.");
    EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.SetArcCap(0, 1, 1, 1); }),
              "Call Init method before adding arcs.");
    EXPECT_EQ(messageOf<Gc::System::InvalidOperationException>([&] { bk.SetTerminalArcCap(0, 1, 1); }),
              "Call Init method before adding arcs.");
}

TEST(BoykovKolmogorov, TerminalCapacitiesPushTheirCommonPartDirectly)
{
    BK bk;
    bk.Init(3, 1, 3, 3);
    bk.SetTerminalArcCap(0, 5, 3); // 2 left towards the source, 3 through
    bk.SetTerminalArcCap(1, 4, 4); // nothing left: free
    // The common parts alone make up the flow: min(5, 3) + min(4, 4) = 7. No arcs join the nodes,
    // so the 2 left at node 0 cannot reach a sink.
    EXPECT_EQ(bk.FindMaxFlow(), 7.0f);
    EXPECT_EQ(bk.NodeOrigin(0), Origin::Source);
    EXPECT_EQ(bk.NodeOrigin(1), Origin::Free);
    EXPECT_EQ(bk.NodeOrigin(2), Origin::Free);

    // A second setting replaces the capacity and adds its common part again.
    bk.Init(1, 1, 1, 1);
    bk.SetTerminalArcCap(0, 5, 3);
    bk.SetTerminalArcCap(0, 1, 2);
    // The common parts add up, 3 + 1 = 4, while the remainder comes from the second call alone: 2
    // - 1 = 1 towards the sink. Had the remainders been summed, 2 - 1 would leave node 0 on the
    // source side.
    EXPECT_EQ(bk.FindMaxFlow(), 4.0f);
    EXPECT_EQ(bk.NodeOrigin(0), Origin::Sink);
}

TEST(BoykovKolmogorov, SaturatedSinkNodeJoinsTheSourceTree)
{
    BK bk;
    bk.Init(2, 1, 2, 2);
    // The flow of 3 fills node 1's sink capacity but leaves 4 - 3 = 1 on the arc and 7 at the
    // source. Node 1 has then lost its link to the sink and can be reached from node 0, so both
    // nodes end on the source side.
    bk.SetArcCap(0, 1, 4, 4);
    bk.SetTerminalArcCap(0, 10, 0);
    bk.SetTerminalArcCap(1, 0, 3);
    EXPECT_EQ(bk.FindMaxFlow(), 3.0f);
    EXPECT_EQ(bk.NodeOrigin(0), Origin::Source);
    EXPECT_EQ(bk.NodeOrigin(1), Origin::Source);
}

template <class T>
class BoykovKolmogorovTyped : public ::testing::Test {};
using Instances = ::testing::Types<int, float, double>;
// All capacities of the typed test are small integers, which the three types hold exactly, so the
// flow can be compared with EXPECT_EQ.
TYPED_TEST_SUITE(BoykovKolmogorovTyped, Instances);

// The classic six-node network (source 0, sink 5, maximum flow 23) with the
// terminals as capacities of the nodes next to them; its minimum cut is
// unique: {0, 1, 2, 4} against {3, 5}.
TYPED_TEST(BoykovKolmogorovTyped, ClassicNetworkHasItsKnownFlowAndCut)
{
    using T = TypeParam;
    Gc::Flow::General::BoykovKolmogorov<T, T, T> bk;
    bk.Init(4, 8, 4, 4);
    // Nodes 1..4 of the network are 0..3 here.
    bk.SetTerminalArcCap(0, 16, 0);
    bk.SetTerminalArcCap(1, 13, 0);
    bk.SetTerminalArcCap(2, 0, 20);
    bk.SetTerminalArcCap(3, 0, 4);
    bk.SetArcCap(0, 2, 12, 0);
    bk.SetArcCap(1, 0, 4, 0);
    bk.SetArcCap(2, 1, 9, 0);
    bk.SetArcCap(1, 3, 14, 0);
    bk.SetArcCap(3, 2, 7, 0);
    bk.SetArcCap(0, 1, 10, 0);
    // The cut confirms the value: the arcs into node 2 from the source side carry 12 and 7, and
    // node 3's sink capacity is 4, together 23. The arc of 9 from node 2 to node 1 runs back
    // across the cut and does not count.
    EXPECT_EQ(bk.FindMaxFlow(), T(23));
    EXPECT_EQ(bk.NodeOrigin(0), Origin::Source);
    EXPECT_EQ(bk.NodeOrigin(1), Origin::Source);
    EXPECT_EQ(bk.NodeOrigin(3), Origin::Source);
    EXPECT_EQ(bk.NodeOrigin(2), Origin::Sink);
}
