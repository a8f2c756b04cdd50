#include "edge-preserving-meshing/gc/Flow/General/BoykovKolmogorov.h"

#include "edge-preserving-meshing/gc/System/IndexOutOfRangeException.h"
#include "edge-preserving-meshing/gc/System/InvalidOperationException.h"
#include "edge-preserving-meshing/gc/System/PlaceholderText.h"

#include <algorithm>
#include <limits>

namespace Gc {
namespace Flow {
namespace General {

namespace {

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
    mArcs.Dispose();
    mArcCount = 0;
    mState = Empty;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Init(std::size_t nodeCount, std::size_t maxArcs, std::size_t hintA,
                                                 std::size_t hintB)
{
    FreeMemory();
    if (nodeCount == 0 || maxArcs == 0 || hintA == 0 || hintB == 0)
        throw System::ArgumentException(Function("Init"), __LINE__, "Empty graph.");
    if (maxArcs > std::numeric_limits<std::size_t>::max() / 2)
        throw System::OverflowException(Function("Init"), __LINE__,
                                        "The number of elements is too large to be stored in the memory.");
    mNodes.Resize(nodeCount);
    mArcs.Resize(2 * maxArcs);
    mArcCount = 0;
    mFlow = 0;
    mState = Initialised;
    Node* nodes = mNodes.Begin();
    std::fill(nodes, nodes + nodeCount, Node{nullptr, nullptr, nullptr, nullptr, TTCap(0), 0, 0, Origin::Free});
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::SetArcCap(std::size_t n1, std::size_t n2, TCap cap, TCap revCap)
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("SetArcCap"), __LINE__, "Call Init method before adding arcs.");
    if (cap == TCap(0) && revCap == TCap(0))
        return;
    if (cap < TCap(0) || revCap < TCap(0))
        throw System::ArgumentException(Function("SetArcCap"), __LINE__,
                                        "Arcs with negative capacity are not supported.");
    const std::size_t count = mNodes.Elements();
    if (n1 >= count || n2 >= count)
        throw System::IndexOutOfRangeException(
            Function("SetArcCap"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, n1={1}, n2={2}.").insert(count).insert(n1).insert(n2).text());
    if (mArcCount >= mArcs.Elements())
        throw System::OverflowException(Function("SetArcCap"), __LINE__,
                                        System::PlaceholderText("Arc count overflow. Max arcs={0}.").insert(mArcs.Elements()).text());
    Arc* a = mArcs.Begin() + mArcCount;
    Arc* b = a + 1;
    mArcCount += 2;
    Node* p = mNodes.Begin() + n1;
    Node* q = mNodes.Begin() + n2;
    a->next = p->first;
    a->sister = b;
    a->residualCap = cap;
    a->head = q;
    b->next = q->first;
    b->sister = a;
    b->residualCap = revCap;
    b->head = p;
    p->first = a;
    q->first = b;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::SetTerminalArcCap(std::size_t node, TTCap sourceCap, TTCap sinkCap)
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("SetTerminalArcCap"), __LINE__,
                                                "Call Init method before adding arcs.");
    if (node >= mNodes.Elements())
        throw System::IndexOutOfRangeException(
            Function("SetTerminalArcCap"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, node={1}.").insert(mNodes.Elements()).insert(node).text());
    mNodes[node].terminalCap = sourceCap - sinkCap;
    mFlow += std::min(sourceCap, sinkCap);
}

template <class TFlow, class TTCap, class TCap>
Origin BoykovKolmogorov<TFlow, TTCap, TCap>::NodeOrigin(std::size_t node)
{
    if (mState != Computed)
        throw System::InvalidOperationException(Function("NodeOrigin"), __LINE__,
                                                "Compute the maximum flow first before calling this method.");
    if (node >= mNodes.Elements())
        throw System::IndexOutOfRangeException(
            Function("NodeOrigin"), __LINE__,
            System::PlaceholderText("Invalid node index. Nodes={0}, node={1}.").insert(mNodes.Elements()).insert(node).text());
    return mNodes[node].tree;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::AddActive(Node* n)
{
    if (n->nextActive)
        return;
    if (mActiveLast)
        mActiveLast->nextActive = n;
    else
        mActiveFirst = n;
    mActiveLast = n;
    n->nextActive = n;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::AddOrphan(Node* n)
{
    if (n->nextOrphan)
        return;
    if (mOrphanLast)
        mOrphanLast->nextOrphan = n;
    else
        mOrphanFirst = n;
    mOrphanLast = n;
    n->nextOrphan = n;
}

template <class TFlow, class TTCap, class TCap>
TFlow BoykovKolmogorov<TFlow, TTCap, TCap>::FindMaxFlow()
{
    if (mState != Initialised)
        throw System::InvalidOperationException(Function("FindMaxFlow"), __LINE__,
                                                "Call Init method before computing maximum flow.");
    mTime = 0;
    mActiveFirst = mActiveLast = nullptr;
    mOrphanFirst = mOrphanLast = nullptr;
    Node* nodes = mNodes.Begin();
    const std::size_t count = mNodes.Elements();
    for (std::size_t i = 0; i < count; ++i) {
        Node* n = nodes + i;
        if (n->terminalCap > TTCap(0))
            n->tree = Origin::Source;
        else if (n->terminalCap < TTCap(0))
            n->tree = Origin::Sink;
        else
            continue;
        n->distance = 1;
        AddActive(n);
    }
    while (mActiveFirst) {
        Arc* joining = Grow();
        if (!joining)
            break;
        Augment(joining);
        Adopt();
    }
    mState = Computed;
    return mFlow;
}

// Grows the trees from the front of the active list until an arc joins
// them; that arc leads from the source tree to the sink tree.
template <class TFlow, class TTCap, class TCap>
typename BoykovKolmogorov<TFlow, TTCap, TCap>::Arc* BoykovKolmogorov<TFlow, TTCap, TCap>::Grow()
{
    while (Node* p = mActiveFirst) {
        ++mTime;
        if (p->tree == Origin::Source) {
            for (Arc* a = p->first; a; a = a->next) {
                if (!(a->residualCap > TCap(0)))
                    continue;
                Node* q = a->head;
                if (q->tree == Origin::Free) {
                    q->tree = Origin::Source;
                    q->parent = a->sister;
                    q->distance = p->distance + 1;
                    q->timestamp = p->timestamp;
                    AddActive(q);
                } else if (q->tree == Origin::Sink) {
                    return a;
                } else if (q->timestamp <= p->timestamp && q->distance > p->distance + 1) {
                    q->parent = a->sister;
                    q->distance = p->distance + 1;
                    q->timestamp = p->timestamp;
                }
            }
        } else if (p->tree == Origin::Sink) {
            for (Arc* a = p->first; a; a = a->next) {
                if (!(a->sister->residualCap > TCap(0)))
                    continue;
                Node* q = a->head;
                if (q->tree == Origin::Free) {
                    q->tree = Origin::Sink;
                    q->parent = a->sister;
                    q->distance = p->distance + 1;
                    q->timestamp = p->timestamp;
                    AddActive(q);
                } else if (q->tree == Origin::Source) {
                    return a->sister;
                } else if (q->timestamp <= p->timestamp && q->distance > p->distance + 1) {
                    q->parent = a->sister;
                    q->distance = p->distance + 1;
                    q->timestamp = p->timestamp;
                }
            }
        }
        if (p == mActiveLast)
            mActiveFirst = mActiveLast = nullptr;
        else
            mActiveFirst = p->nextActive;
        p->nextActive = nullptr;
    }
    return nullptr;
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Augment(Arc* joining)
{
    TCap b = joining->residualCap;
    Node* x = joining->sister->head;
    for (; x->distance > 1; x = x->parent->head)
        b = std::min(b, x->parent->sister->residualCap);
    b = std::min(b, TCap(x->terminalCap));
    x = joining->head;
    for (; x->distance > 1; x = x->parent->head)
        b = std::min(b, x->parent->residualCap);
    b = std::min(b, TCap(-x->terminalCap));

    mFlow += b;
    joining->residualCap -= b;
    joining->sister->residualCap += b;

    x = joining->sister->head;
    for (; x->distance > 1; x = x->parent->head) {
        Arc* a = x->parent;
        a->residualCap += b;
        a->sister->residualCap -= b;
        if (a->sister->residualCap == TCap(0))
            AddOrphan(x);
    }
    x->terminalCap -= b;
    if (x->terminalCap == TTCap(0))
        AddOrphan(x);

    x = joining->head;
    for (; x->distance > 1; x = x->parent->head) {
        Arc* a = x->parent;
        a->sister->residualCap += b;
        a->residualCap -= b;
        if (a->residualCap == TCap(0))
            AddOrphan(x);
    }
    x->terminalCap += b;
    if (x->terminalCap == TTCap(0))
        AddOrphan(x);
}

template <class TFlow, class TTCap, class TCap>
void BoykovKolmogorov<TFlow, TTCap, TCap>::Adopt()
{
    ++mTime;
    while (Node* p = mOrphanFirst) {
        // The link stays set while p is processed: p still counts as an
        // orphan, so no path through p is accepted.
        if (p == mOrphanLast)
            mOrphanFirst = mOrphanLast = nullptr;
        else
            mOrphanFirst = p->nextOrphan;

        const bool source = p->tree == Origin::Source;
        Arc* best = nullptr;
        std::uint64_t bestDistance = 0;
        for (Arc* a = p->first; a; a = a->next) {
            const Arc* feed = source ? a->sister : a;
            if (!(feed->residualCap > TCap(0)))
                continue;
            Node* q = a->head;
            if (q->tree != p->tree)
                continue;
            Node* r = q;
            std::uint64_t d = 1;
            bool rejected = false;
            while (r->distance > 1) {
                if (r->nextOrphan) {
                    rejected = true;
                    break;
                }
                if (r->timestamp >= mTime)
                    break;
                r = r->parent->head;
                ++d;
            }
            if (rejected || r->nextOrphan)
                continue;
            d += r->distance;
            if (!best || d < bestDistance) {
                best = a;
                bestDistance = d;
            }
            for (Node* s = q; s->timestamp != mTime && s->distance > 1; s = s->parent->head) {
                s->timestamp = mTime;
                --d;
                s->distance = d;
            }
        }
        p->nextOrphan = nullptr;

        if (best) {
            p->parent = best;
            p->distance = bestDistance;
            p->timestamp = mTime;
            continue;
        }
        for (Arc* a = p->first; a; a = a->next) {
            Node* q = a->head;
            if (q == p || q->tree != p->tree)
                continue;
            if (q->distance > 1 && q->parent->head == p)
                AddOrphan(q);
            const Arc* feed = source ? a->sister : a;
            if (feed->residualCap > TCap(0))
                AddActive(q);
        }
        p->tree = Origin::Free;
    }
}

template class BoykovKolmogorov<int, int, int>;
template class BoykovKolmogorov<float, float, float>;
template class BoykovKolmogorov<double, double, double>;

} // namespace General
} // namespace Flow
} // namespace Gc
