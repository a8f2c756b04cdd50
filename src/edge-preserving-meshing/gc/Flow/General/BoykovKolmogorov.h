#pragma once
// Boykov-Kolmogorov augmenting paths with a source and a sink search tree
// that are kept between augmentations and repaired by adoption. Nodes live in
// one array sized by Init (and a closing node that ends the last node's
// arcs); the arcs in one array laid out by FindMaxFlow on every thread, each
// node's arcs side by side, from the pairs that SetArcCap or SetArcCaps
// record. The active and the orphan nodes wait in two first-in first-out
// rings of one slot per node.
// Instantiated for <int,int,int>, <float,float,float> and
// <double,double,double>.
#include "edge-preserving-meshing/gc/Flow/IMaxFlow.h"
#include "edge-preserving-meshing/gc/System/Collection/Array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gc {
namespace Flow {
namespace General {

template <class TFlow, class TTCap, class TCap>
class BoykovKolmogorov : public IMaxFlow<TFlow, TTCap, TCap> {
public:
    // Nodes and arcs refer to each other by 32-bit indices into the two
    // arrays; kNone marks "no node" or "no arc". The arcs of a node lie
    // next to each other (most recently added first, as a prepended list
    // would hold them); they are laid out by FindMaxFlow from the arc pairs
    // that SetArcCap records.
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Arc {
        TCap residualCap;
        std::uint32_t head;   // the node the arc points to; the tail is arcs[sister].head
        std::uint32_t sister; // the reverse arc of the pair
        static std::string TypeName();
    };

    // 32 bytes for 32-bit capacities: a node never straddles a cache line.
    struct alignas(sizeof(TTCap) <= 4 ? 32 : 8) Node {
        std::uint32_t first;      // first outgoing arc; the next node's first ends them
        std::uint32_t parent;     // arc to the parent in the search tree (distance > 1)
        std::uint32_t parentNode; // arcs[parent].head, kept beside it for the origin walks
        std::uint32_t distance;   // arcs up to the terminal, 1 at a root
        TTCap terminalCap;        // source capacity minus sink capacity, residual
        Origin tree;
        std::uint8_t listed;      // kActive, kOrphan: in that queue (or being processed from it)
        std::uint64_t timestamp;
        static std::string TypeName();
    };

    BoykovKolmogorov() = default;
    ~BoykovKolmogorov() override;
    BoykovKolmogorov(const BoykovKolmogorov&) = delete;
    BoykovKolmogorov& operator=(const BoykovKolmogorov&) = delete;

    void Init(std::size_t nodeCount, std::size_t maxArcs, std::size_t hintA, std::size_t hintB) override;
    void SetArcCap(std::size_t n1, std::size_t n2, TCap cap, TCap revCap) override;
    // Arc pair n1 -> n2 with cap and n2 -> n1 with revCap.
    struct ArcPair {
        std::uint32_t n1, n2;
        TCap cap, revCap;
    };
    // The pairs in their order, as SetArcCap one after the other would set
    // them (the same pairs dropped, the same exceptions), checked on every
    // thread.
    void SetArcCaps(std::vector<ArcPair> pairs);
    void SetTerminalArcCap(std::size_t node, TTCap sourceCap, TTCap sinkCap) override;
    TFlow FindMaxFlow() override;
    Origin NodeOrigin(std::size_t node) override;
    void FreeMemory() override;

private:
    enum State : std::uint8_t { Empty = 0, Initialised = 1, Computed = 2 };

    static constexpr std::uint8_t kActive = 1;
    static constexpr std::uint8_t kOrphan = 2;

    // Nodes in the order they were pushed; a node is pushed only while it
    // is not listed, so one slot per node is room enough.
    class Ring {
    public:
        void Reset(std::size_t capacity);
        void Release();
        bool Empty() const { return mCount == 0; }
        std::uint32_t Front() const { return mItems[mHead]; }
        void Pop()
        {
            if (++mHead == mCapacity)
                mHead = 0;
            --mCount;
        }
        void Push(std::uint32_t n)
        {
            mItems[mTail] = n;
            if (++mTail == mCapacity)
                mTail = 0;
            ++mCount;
        }

    private:
        std::unique_ptr<std::uint32_t[]> mItems;
        std::size_t mCapacity = 0, mHead = 0, mTail = 0, mCount = 0;
    };

    static std::string Function(const char* member);
    void LayOutArcs();
    std::uint32_t Grow();
    void Augment(std::uint32_t joining);
    void Adopt();
    void AddActive(std::uint32_t n);
    void AddOrphan(std::uint32_t n);

    System::Collection::Array<1, Node> mNodes; // mNodeCount and the closing node
    std::size_t mNodeCount = 0;
    std::uint64_t mArcLimit = 0; // 2 x maxArcs of Init
    std::vector<ArcPair> mPairs; // the arc pairs in the order they were set
    System::Collection::Array<1, Arc> mArcs;
    TFlow mFlow = 0;
    std::uint64_t mTime = 0;
    Ring mActive;
    Ring mOrphans;
    std::uint8_t mState = Empty;
};

extern template class BoykovKolmogorov<int, int, int>;
extern template class BoykovKolmogorov<float, float, float>;
extern template class BoykovKolmogorov<double, double, double>;

} // namespace General
} // namespace Flow
} // namespace Gc
