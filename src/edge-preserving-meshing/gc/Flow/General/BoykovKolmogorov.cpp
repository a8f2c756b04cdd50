/*
 * Computes a maximum flow between a source and a sink that are not nodes themselves but live in
 * each node's signed terminalCap. The calls must come in order: Init, then the setters, then
 * FindMaxFlow, then NodeOrigin; mState enforces this with exceptions. FindMaxFlow lays out the
 * arcs and then repeats three steps: Grow finds an arc joining the two trees, Augment pushes flow
 * along that path and orphans the nodes it cuts off, and Adopt finds them new parents or frees
 * them. The steps share the two rings, the listed marks and the clock mTime, which tells Adopt
 * which distances are current.
 */
#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

#include "edge-preserving-meshing/gc/System/IndexOutOfRangeException.h"
#include "edge-preserving-meshing/gc/System/InvalidOperationException.h"
#include "edge-preserving-meshing/gc/System/PlaceholderText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace Gc {
namespace Flow {
namespace General {

namespace {

// Arc pairs from which on their records are checked and laid out on every
// thread.
constexpr std::int64_t kParallelPairs = 1 << 16;

// One name fills all three parameters, which holds because each instantiation at the end uses a
// single type.
template <class T>
std::string instanceName()
{
    const std::string t = System::TypeName<T>::text();
    return "Gc::Flow::General::BoykovKolmogorov<" + t + "," + t + "," + t + ">";
}

} // namespace

template <class TFlow, class TTCap, class TCap>
std::string BoykovKolmogorov<TFlow, TTCap, TCap>::Arc::TypeName()
{
    return "struct " + instanceName<TCap>() + "::Arc";
}

template <class TFlow, class TTCap, class TCap>
std::string BoykovKolmogorov<TFlow, TTCap, TCap>::Node::TypeName()
{
    return "struct " + instanceName<TCap>() + "::Node";
}

template <class TFlow, class TTCap, class TCap>
std::string BoykovKolmogorov<TFlow, TTCap, TCap>::Function(const char* member)
{
    return instanceName<TCap>() + "::" + member;
}

// Keeps the buffer when the size is unchanged. The slots start uninitialised, as Push writes a
// slot before Front reads it.
template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Ring::Reset(std::size_t capacity)
{
    if (capacity != mCapacity) {
        mItems.reset(new std::uint32_t[capacity]);
        mCapacity = capacity;
    }
    mHead = mTail = mCount = 0;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Ring::Release()
{
    mItems.reset();
    mCapacity = mHead = mTail = mCount = 0;
}

template <class TFlow, class TTCap, class TCap>
BoykovKolmogorov<TFlow, TTCap, TCap>::~BoykovKolmogorov()
{
    mNodes.Dispose();
    mArcs.Dispose();
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::FreeMemory()
{
    mNodes.Dispose();
    mNodeCount = 0;
    mArcs.Dispose();
    mActive.Release();
    mOrphans.Release();
    // Swapping with a temporary gives the memory back, which clear() would not do.
    std::vector<ArcPair>().swap(mPairs);
    mArcLimit = 0;
    mState = Empty;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Init(std::size_t nodeCount, std::size_t maxArcs, std::size_t hintA,
                                                 std::size_t hintB)
{
    // Freeing first means that an Init that throws on its arguments leaves the object Empty, and
    // the setters refuse to work until another Init succeeds.
    FreeMemory();
    // The two hints are only checked for zero and not used further.
    if (nodeCount == 0 || maxArcs == 0 || hintA == 0 || hintB == 0)
        throw System::ArgumentException(Function("Init"), __LINE__, "Empty graph.");
    // Keeps the doubling for mArcLimit below from wrapping around.
    if (maxArcs > std::numeric_limits<std::size_t>::max() / 2)
        throw System::OverflowException(Function("Init"), __LINE__,
                                        "The number of elements is too large to be stored in the memory.");
    // Nodes and arcs are numbered in 32 bits (kNone and the closing node
    // excluded).
    if (nodeCount >= kNone - 1)
        throw System::OverflowException(Function("Init"), __LINE__,
                                        "The number of elements is too large to be stored in the memory.");
    mNodes.Resize(nodeCount + 1);
    mNodeCount = nodeCount;
    // Counts single arcs, two for each pair.
    mArcLimit = 2 * static_cast<std::uint64_t>(maxArcs);
    // Room for every pair the limit allows: only the part that is written
    // becomes resident, and the records are never moved while they grow.
    mPairs.reserve(std::min<std::size_t>(maxArcs, (kNone - 1) / 2));
    mFlow = 0;
    mState = Initialised;
    Node* nodes = mNodes.Begin();
    // The closing node is filled too. A node stays Free until it gets terminal capacity or a tree
    // reaches it.
    std::fill(nodes, nodes + nodeCount + 1, Node{0, kNone, kNone, 0, TTCap(0), Origin::Free, 0, 0});
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::SetArcCap(std::size_t n1, std::size_t n2, TCap cap, TCap revCap)
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("SetArcCap"), __LINE__, "Call Init method before adding arcs.");
    // Comes before the other checks, so an empty pair is dropped whatever its node indices and
    // takes no room from the arc limit.
    if (cap == TCap(0) && revCap == TCap(0))
        return;
    if (cap < TCap(0) || revCap < TCap(0))
        throw System::ArgumentException(Function("SetArcCap"), __LINE__,
                                        "Arcs with negative capacity are not supported.");
    const std::size_t count = mNodeCount;
    if (n1 >= count || n2 >= count)
        throw System::IndexOutOfRangeException(
            Function("SetArcCap"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, n1={1}, n2={2}.").insert(count).insert(n1).insert(n2).text());
    // With maxArcs 3 the limit is 6, so the fourth pair finds 2 * 3 >= 6 and is refused. The
    // second test keeps arc indices below kNone.
    if (2 * static_cast<std::uint64_t>(mPairs.size()) >= mArcLimit ||
        2 * static_cast<std::uint64_t>(mPairs.size()) + 2 >= kNone)
        throw System::OverflowException(Function("SetArcCap"), __LINE__,
                                        System::PlaceholderText("Arc count overflow. Max arcs={0}.").insert(mArcLimit).text());
    mPairs.push_back(ArcPair{static_cast<std::uint32_t>(n1), static_cast<std::uint32_t>(n2), cap, revCap});
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::SetArcCaps(std::vector<ArcPair> pairs)
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("SetArcCaps"), __LINE__, "Call Init method before adding arcs.");
    const std::int64_t n = static_cast<std::int64_t>(pairs.size());
    const std::uint64_t count = mNodeCount;
    // The threads only count here, as an exception must not leave a parallel region; throwing is
    // left to the serial pass below.
    std::int64_t refused = 0, kept = 0;
#pragma omp parallel for schedule(static) reduction(+ : refused, kept) if (n > kParallelPairs)
    for (std::int64_t k = 0; k < n; ++k) {
        const ArcPair& p = pairs[static_cast<std::size_t>(k)];
        if (p.cap == TCap(0) && p.revCap == TCap(0))
            continue;
        ++kept;
        if (p.cap < TCap(0) || p.revCap < TCap(0) || p.n1 >= count || p.n2 >= count)
            ++refused;
    }
    // The arc count once the kept pairs are in. last - 2 is what SetArcCap would see at the last
    // of them: with limit 6, two pairs stored and two kept, last is 8 and 6 >= 6 refuses. Testing
    // kept > 0 first stops last - 2 from wrapping below zero.
    const std::uint64_t last = 2 * (static_cast<std::uint64_t>(mPairs.size()) + static_cast<std::uint64_t>(kept));
    if (refused > 0 || (kept > 0 && (last - 2 >= mArcLimit || last >= kNone))) {
        // SetArcCap finds the pair to refuse.
        for (const ArcPair& p : pairs)
            SetArcCap(p.n1, p.n2, p.cap, p.revCap);
        return;
    }
    // remove_if keeps the order of the remaining pairs, which matters because LayOutArcs orders
    // arcs by pair number.
    if (kept < n)
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [](const ArcPair& p) { return p.cap == TCap(0) && p.revCap == TCap(0); }),
                    pairs.end());
    // Taking over the buffer saves a copy; the storage reserved by Init is then released with the
    // parameter.
    if (mPairs.empty())
        mPairs.swap(pairs);
    else
        mPairs.insert(mPairs.end(), pairs.begin(), pairs.end());
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::SetTerminalArcCap(std::size_t node, TTCap sourceCap, TTCap sinkCap)
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("SetTerminalArcCap"), __LINE__,
                                                "Call Init method before adding arcs.");
    if (node >= mNodeCount)
        throw System::IndexOutOfRangeException(
            Function("SetTerminalArcCap"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, node={1}.").insert(mNodeCount).insert(node).text());
    // What the source can send straight on to the sink through this node counts as flow at once,
    // and only the difference stays. Source 5 and sink 3 add 3 to mFlow and leave terminalCap 2;
    // source 3 and sink 5 leave -2.
    mNodes[node].terminalCap = sourceCap - sinkCap;
    mFlow += std::min(sourceCap, sinkCap);
}

template <class TFlow, class TTCap, class TCap>
Origin BoykovKolmogorov<TFlow, TTCap, TCap>::NodeOrigin(std::size_t node)
{
    if (mState != Computed)
        throw System::InvalidOperationException(Function("NodeOrigin"), __LINE__,
                                                "Compute the maximum flow first before calling this method.");
    if (node >= mNodeCount)
        throw System::IndexOutOfRangeException(
            Function("NodeOrigin"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, node={1}.").insert(mNodeCount).insert(node).text());
    // Source means the node can still be reached from the source through residual capacity, Sink
    // that it can still reach the sink. Free means neither, so such a node may go on either side
    // of a minimum cut.
    return mNodes[node].tree;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::AddActive(std::uint32_t n)
{
    Node& node = mNodes.Begin()[n];
    // A node that was freed and joins a tree again may still wait in the ring; the mark keeps it
    // from taking a second slot.
    if (node.listed & kActive)
        return;
    node.listed |= kActive;
    mActive.Push(n);
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::AddOrphan(std::uint32_t n)
{
    Node& node = mNodes.Begin()[n];
    // Adopt clears the mark only after its search for a parent, so a node in process cannot be
    // queued again.
    if (node.listed & kOrphan)
        return;
    node.listed |= kOrphan;
    mOrphans.Push(n);
}

// Each node's arcs side by side, in the order a list that every pair
// prepends to (first the arc n1 -> n2 to n1, then its sister to n2) would
// hold them: most recent first. The pair records are released.
template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::LayOutArcs()
{
    Node* nodes = mNodes.Begin();
    const std::int64_t count = static_cast<std::int64_t>(mNodeCount);
    const std::int64_t pairs = static_cast<std::int64_t>(mPairs.size());
    const std::int64_t arcs = 2 * pairs;
    const bool threads = pairs > kParallelPairs;
    mArcs.Dispose();
    if (arcs > 0)
        mArcs.Resize(static_cast<std::size_t>(arcs));
    Arc* a = mArcs.Begin();
    const ArcPair* p = mPairs.data();
    // The parent fields count, then hold each node's fill position.
#pragma omp parallel for schedule(static) if (threads)
    for (std::int64_t i = 0; i < count; ++i)
        nodes[i].parent = 0;
#pragma omp parallel for schedule(static) if (threads)
    for (std::int64_t k = 0; k < pairs; ++k) {
        // Relaxed order is enough: only the totals matter, and the end of the parallel loop makes
        // them visible to the next step.
        __atomic_fetch_add(&nodes[p[k].n1].parent, 1u, __ATOMIC_RELAXED);
        __atomic_fetch_add(&nodes[p[k].n2].parent, 1u, __ATOMIC_RELAXED);
    }
    // Running sums of the degrees: degrees 2, 0, 3 give first = 0, 2, 2 and 5 for the closing
    // node. A node without arcs gets an empty range.
    std::uint32_t offset = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint32_t degree = nodes[i].parent;
        nodes[i].first = offset;
        nodes[i].parent = offset;
        offset += degree;
    }
    nodes[count].first = offset;
    // The head fields first hold the arcs' codes, 2k for n1 -> n2 of pair k
    // and 2k + 1 for its sister, in any order within a node; each node's
    // codes in descending order are its arcs most recent first.
#pragma omp parallel for schedule(static) if (threads)
    for (std::int64_t k = 0; k < pairs; ++k) {
        const std::uint32_t code = static_cast<std::uint32_t>(2 * k);
        // Threads claim slots in no fixed order. The sort below removes that difference, so the
        // layout does not depend on the number of threads.
        a[__atomic_fetch_add(&nodes[p[k].n1].parent, 1u, __ATOMIC_RELAXED)].head = code;
        a[__atomic_fetch_add(&nodes[p[k].n2].parent, 1u, __ATOMIC_RELAXED)].head = code + 1;
    }
#pragma omp parallel for schedule(static) if (threads)
    for (std::int64_t i = 0; i < count; ++i) {
        Arc* begin = a + nodes[i].first;
        Arc* end = a + nodes[i + 1].first;
        // Insertion sort, descending and in place. Its cost grows with the square of a node's
        // degree, so it suits nodes with few arcs.
        for (Arc* x = begin + 1; x < end; ++x)
            for (Arc* y = x; y > begin && y[-1].head < y[0].head; --y)
                std::swap(y[-1].head, y[0].head);
        // The fill position has served its purpose; from here on parent means a tree arc again.
        nodes[i].parent = kNone;
    }
    // A sister is the other code in the other node's arcs.
#pragma omp parallel for schedule(static) if (threads)
    for (std::int64_t s = 0; s < arcs; ++s) {
        const std::uint32_t code = a[s].head;
        const ArcPair& pair = p[code >> 1];
        // An odd code leaves n2, so its sister leaves n1, and the other way round. Code 7 belongs
        // to pair 3 and its sister 6 is searched from n1's first arc. The search needs no end test
        // because both codes of a pair were stored.
        std::uint32_t j = nodes[(code & 1u) ? pair.n1 : pair.n2].first;
        while (a[j].head != (code ^ 1u))
            ++j;
        a[s].sister = j;
    }
#pragma omp parallel for schedule(static) if (threads)
    // Has to be a loop of its own: the search above reads the codes in head, which are overwritten
    // here with real node indices.
    for (std::int64_t s = 0; s < arcs; ++s) {
        const std::uint32_t code = a[s].head;
        const ArcPair& pair = p[code >> 1];
        a[s].residualCap = (code & 1u) ? pair.revCap : pair.cap;
        a[s].head = (code & 1u) ? pair.n1 : pair.n2;
    }
    std::vector<ArcPair>().swap(mPairs);
}

template <class TFlow, class TTCap, class TCap>
TFlow BoykovKolmogorov<TFlow, TTCap, TCap>::FindMaxFlow()
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("FindMaxFlow"), __LINE__,
                                                "Call Init method before computing maximum flow.");
    LayOutArcs();
    // The nodes' timestamps are 0 from Init, so no distance counts as current before the first
    // Adopt.
    mTime = 0;
    mActive.Reset(mNodeCount);
    mOrphans.Reset(mNodeCount);
    Node* nodes = mNodes.Begin();
    const std::size_t count = mNodeCount;
    for (std::size_t i = 0; i < count; ++i) {
        Node* n = nodes + i;
        // The sign of the terminal capacity picks the tree. These nodes are the roots, marked by
        // distance 1, and the walks towards a root stop on that value instead of following parent.
        if (n->terminalCap > TTCap(0))
            n->tree = Origin::Source;
        else if (n->terminalCap < TTCap(0))
            n->tree = Origin::Sink;
        else
            continue;
        n->distance = 1;
        AddActive(static_cast<std::uint32_t>(i));
    }
    // Adopt must empty the orphan ring before the next Grow, or Grow could return a path through a
    // node cut off from its terminal.
    while (!mActive.Empty()) {
        const std::uint32_t joining = Grow();
        if (joining == kNone)
            break;
        Augment(joining);
        Adopt();
    }
    mActive.Release();
    mOrphans.Release();
    // The nodes stay for NodeOrigin. Another FindMaxFlow throws until Init starts afresh, since
    // the pair records are gone and the capacities are used up.
    mState = Computed;
    return mFlow;
}

// Grows the trees from the front of the active list until an arc joins
// them; that arc leads from the source tree to the sink tree.
template <class TFlow, class TTCap, class TCap>
std::uint32_t BoykovKolmogorov<TFlow, TTCap, TCap>::Grow()
{
    Node* nodes = mNodes.Begin();
    Arc* arcs = mArcs.Begin();
    while (!mActive.Empty()) {
        // The front stays listed while it grows: when an arc joins the
        // trees it is grown again next time.
        const std::uint32_t pi = mActive.Front();
        Node& p = nodes[pi];
        ++mTime;
        // Adopt may have freed the node while it waited in the ring; it is then just dropped.
        if (p.tree != Origin::Free) {
            // The source tree grows along arcs with residual capacity, the
            // sink tree along arcs whose reverse has it.
            const bool source = p.tree == Origin::Source;
            const Origin other = source ? Origin::Sink : Origin::Source;
            const std::uint32_t end = nodes[pi + 1].first;
            for (std::uint32_t ai = p.first; ai < end; ++ai) {
                const Arc& a = arcs[ai];
                const TCap feed = source ? a.residualCap : arcs[a.sister].residualCap;
                if (!(feed > TCap(0)))
                    continue;
                Node& q = nodes[a.head];
                // The result has to lead from source to sink. Seen from the sink tree, a runs the
                // wrong way, so its sister is returned.
                if (q.tree == other)
                    return source ? ai : a.sister;
                const bool joins = q.tree == Origin::Free;
                // Besides claiming free nodes, this moves a node of the same tree to a shorter
                // path, if its distance is no more recent than p's. With p at distance 2, a q at 5
                // is rehung at 3, while a q at 3 stays.
                if (joins || (q.timestamp <= p.timestamp && q.distance > p.distance + 1)) {
                    // a leads from p to q, and parent has to lead from the child up, hence the
                    // sister.
                    q.parent = a.sister;
                    q.parentNode = pi;
                    q.distance = p.distance + 1;
                    q.timestamp = p.timestamp;
                }
                if (joins) {
                    q.tree = p.tree;
                    AddActive(a.head);
                }
            }
        }
        // All arcs of p were tried without meeting the other tree. pi is still the front, as
        // pushes go to the tail.
        mActive.Pop();
        p.listed &= std::uint8_t(~kActive);
    }
    return kNone;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Augment(std::uint32_t joining)
{
    Node* nodes = mNodes.Begin();
    Arc* arcs = mArcs.Begin();
    Arc& m = arcs[joining];
    // b becomes the smallest residual on the path: the joining arc, the tree arcs on both sides
    // and the two roots' terminal capacities. Tree arcs of 4 and 7, a joining arc of 6 and roots
    // at 5 and -3 give b = 3.
    TCap b = m.residualCap;
    std::uint32_t x = arcs[m.sister].head;
    // In the source tree flow runs from parent to child, against the parent arc, so the sister's
    // capacity counts. In the sink tree it runs along the parent arc itself.
    for (; nodes[x].distance > 1; x = nodes[x].parentNode)
        b = std::min(b, arcs[arcs[nodes[x].parent].sister].residualCap);
    b = std::min(b, TCap(nodes[x].terminalCap));
    x = m.head;
    for (; nodes[x].distance > 1; x = nodes[x].parentNode)
        b = std::min(b, arcs[nodes[x].parent].residualCap);
    b = std::min(b, TCap(-nodes[x].terminalCap));

    mFlow += b;
    // The joining arc may run full without making an orphan, because it is not part of either
    // tree.
    m.residualCap -= b;
    arcs[m.sister].residualCap += b;

    x = arcs[m.sister].head;
    for (; nodes[x].distance > 1; x = nodes[x].parentNode) {
        Arc& a = arcs[nodes[x].parent];
        Arc& s = arcs[a.sister];
        a.residualCap += b;
        s.residualCap -= b;
        // Comparing with zero is exact for floating types too: b is a copy of the smallest
        // residual, and subtracting a finite value from itself gives zero.
        if (s.residualCap == TCap(0))
            AddOrphan(x);
    }
    // The source root moves down towards zero and the sink root up towards it. A root that reaches
    // zero has lost its terminal and becomes an orphan as well.
    nodes[x].terminalCap -= b;
    if (nodes[x].terminalCap == TTCap(0))
        AddOrphan(x);

    x = m.head;
    for (; nodes[x].distance > 1; x = nodes[x].parentNode) {
        Arc& a = arcs[nodes[x].parent];
        Arc& s = arcs[a.sister];
        s.residualCap += b;
        a.residualCap -= b;
        if (a.residualCap == TCap(0))
            AddOrphan(x);
    }
    nodes[x].terminalCap += b;
    if (nodes[x].terminalCap == TTCap(0))
        AddOrphan(x);
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Adopt()
{
    Node* nodes = mNodes.Begin();
    Arc* arcs = mArcs.Begin();
    // A new time makes the distances stamped in earlier passes out of date, so the walks below
    // check them again.
    ++mTime;
    while (!mOrphans.Empty()) {
        // The mark stays set while p is processed: p still counts as an
        // orphan, so no path through p is accepted.
        const std::uint32_t pi = mOrphans.Front();
        Node& p = nodes[pi];
        mOrphans.Pop();
        const std::uint32_t end = nodes[pi + 1].first;

        const bool source = p.tree == Origin::Source;
        std::uint32_t best = kNone;
        std::uint64_t bestDistance = 0;
        for (std::uint32_t ai = p.first; ai < end; ++ai) {
            const Arc& a = arcs[ai];
            // The reverse of the test in Grow: here p is the child, so a source parent needs
            // capacity towards p and a sink parent capacity from p.
            const TCap feed = source ? arcs[a.sister].residualCap : a.residualCap;
            if (!(feed > TCap(0)))
                continue;
            const std::uint32_t qi = a.head;
            if (nodes[qi].tree != p.tree)
                continue;
            std::uint32_t r = qi;
            std::uint64_t d = 1;
            bool rejected = false;
            // Walks from the candidate towards its root. An orphan on the way rejects it; a node
            // stamped in this pass ends the walk early, as its distance is already known to be
            // good.
            while (nodes[r].distance > 1) {
                if (nodes[r].listed & kOrphan) {
                    rejected = true;
                    break;
                }
                if (nodes[r].timestamp >= mTime)
                    break;
                r = nodes[r].parentNode;
                ++d;
            }
            // The loop stops on a root without looking at its mark, so a root that lost its
            // terminal is caught here.
            if (rejected || (nodes[r].listed & kOrphan))
                continue;
            // If q is unstamped and its parent is stamped with distance 3, d is 2 when the walk
            // ends and 5 here: q is at 4 and p would be at 5.
            d += nodes[r].distance;
            if (best == kNone || d < bestDistance) {
                best = ai;
                bestDistance = d;
            }
            // Writes the distances just found into the nodes walked, so later walks in this pass
            // stop at them. In that example d drops from 5 to 4 for q, and the loop ends at its
            // stamped parent.
            for (std::uint32_t s = qi; nodes[s].timestamp != mTime && nodes[s].distance > 1;
                 s = nodes[s].parentNode) {
                nodes[s].timestamp = mTime;
                --d;
                nodes[s].distance = static_cast<std::uint32_t>(d);
            }
        }
        p.listed &= std::uint8_t(~kOrphan);

        // Adopted: p stays in its tree and its children keep hanging on it. On equal distances the
        // arc tried first wins.
        if (best != kNone) {
            p.parent = best;
            p.parentNode = arcs[best].head;
            p.distance = static_cast<std::uint32_t>(bestDistance);
            p.timestamp = mTime;
            continue;
        }
        for (std::uint32_t ai = p.first; ai < end; ++ai) {
            const Arc& a = arcs[ai];
            const std::uint32_t qi = a.head;
            Node& q = nodes[qi];
            if (qi == pi || q.tree != p.tree)
                continue;
            // The children of p lose their way to the terminal and are queued in turn. The
            // distance test leaves out roots, which have no parent.
            if (q.distance > 1 && q.parentNode == pi)
                AddOrphan(qi);
            const TCap feed = source ? arcs[a.sister].residualCap : a.residualCap;
            // A neighbour that could feed p may have left the active ring long ago; it is listed
            // again so that Grow can claim p once more.
            if (feed > TCap(0))
                AddActive(qi);
        }
        // Comes last because the loop above still compares its neighbours with p.tree.
        p.tree = Origin::Free;
    }
}

// The member definitions are visible only in this source, so these three lines provide the code
// that the header's extern declarations promise. Another combination of types needs a line in both
// places.
template class BoykovKolmogorov<int, int, int>;
template class BoykovKolmogorov<float, float, float>;
template class BoykovKolmogorov<double, double, double>;

} // namespace General
} // namespace Flow
} // namespace Gc
