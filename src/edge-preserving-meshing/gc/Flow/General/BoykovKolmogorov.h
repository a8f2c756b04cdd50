#pragma once
// Boykov-Kolmogorov augmenting paths with a source and a sink search tree
// that are kept between augmentations and repaired by adoption. Nodes live in
// one array sized by Init; the arcs in one array laid out by FindMaxFlow, each
// node's arcs side by side, from the pairs that SetArcCap records.
// Instantiated for <int,int,int>, <float,float,float> and
// <double,double,double>.
#include "edge-preserving-meshing/gc/Flow/IMaxFlow.h"
#include "edge-preserving-meshing/gc/System/Collection/Array.h"

#include <cstdint>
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

    struct Node {
        std::uint32_t first;      // first outgoing arc
        std::uint32_t end;        // one past the last outgoing arc
        std::uint32_t parent;     // arc to the parent in the search tree (distance > 1)
        std::uint32_t nextOrphan; // orphan list link; the last node points to itself, kNone: not listed
        std::uint32_t distance;   // arcs up to the terminal, 1 at a root
        TTCap terminalCap;        // source capacity minus sink capacity, residual
        std::uint64_t timestamp;
        std::uint32_t nextActive; // active list link, same convention
        std::uint32_t parentNode; // arcs[parent].head, kept beside it for the origin walks
        Origin tree;
        static std::string TypeName();
    };

    BoykovKolmogorov() = default;
    ~BoykovKolmogorov() override;
    BoykovKolmogorov(const BoykovKolmogorov&) = delete;
    BoykovKolmogorov& operator=(const BoykovKolmogorov&) = delete;

    void Init(std::size_t nodeCount, std::size_t maxArcs, std::size_t hintA, std::size_t hintB) override;
    void SetArcCap(std::size_t n1, std::size_t n2, TCap cap, TCap revCap) override;
    void SetTerminalArcCap(std::size_t node, TTCap sourceCap, TTCap sinkCap) override;
    TFlow FindMaxFlow() override;
    Origin NodeOrigin(std::size_t node) override;
    void FreeMemory() override;

private:
    enum State : std::uint8_t { Empty = 0, Initialised = 1, Computed = 2 };

    struct Pair {
        std::uint32_t n1, n2;
        TCap cap, revCap;
    };

    static std::string Function(const char* member);
    void LayOutArcs();
    std::uint32_t Grow();
    void Augment(std::uint32_t joining);
    void Adopt();
    void AddActive(std::uint32_t n);
    void AddOrphan(std::uint32_t n);

    System::Collection::Array<1, Node> mNodes;
    std::uint64_t mArcLimit = 0; // 2 x maxArcs of Init
    std::vector<Pair> mPairs;    // the arc pairs in the order they were set
    System::Collection::Array<1, Arc> mArcs;
    TFlow mFlow = 0;
    std::uint64_t mTime = 0;
    std::uint32_t mActiveFirst = kNone;
    std::uint32_t mActiveLast = kNone;
    std::uint32_t mOrphanFirst = kNone;
    std::uint32_t mOrphanLast = kNone;
    std::uint8_t mState = Empty;
};

extern template class BoykovKolmogorov<int, int, int>;
extern template class BoykovKolmogorov<float, float, float>;
extern template class BoykovKolmogorov<double, double, double>;

} // namespace General
} // namespace Flow
} // namespace Gc
