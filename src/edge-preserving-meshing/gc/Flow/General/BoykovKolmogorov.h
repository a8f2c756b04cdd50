#pragma once
// Boykov-Kolmogorov augmenting paths with a source and a sink search tree
// that are kept between augmentations and repaired by adoption. Nodes and
// arcs live in two arrays sized once by Init; FindMaxFlow allocates nothing.
// Instantiated for <int,int,int>, <float,float,float> and
// <double,double,double>.
#include "edge-preserving-meshing/gc/Flow/IMaxFlow.h"
#include "edge-preserving-meshing/gc/System/Collection/Array.h"

#include <cstdint>
#include <string>

namespace Gc {
namespace Flow {
namespace General {

template <class TFlow, class TTCap, class TCap>
class BoykovKolmogorov : public IMaxFlow<TFlow, TTCap, TCap> {
public:
    struct Node;

    struct Arc {
        TCap residualCap;
        Arc* next;   // next arc leaving the same node
        Arc* sister; // the reverse arc of the pair
        Node* head;  // the node the arc points to; the tail is sister->head
        static std::string TypeName();
    };

    struct Node {
        Arc* first;        // outgoing arcs, most recent first
        Arc* parent;       // arc to the parent in the search tree (distance > 1)
        Node* nextActive;  // active list link; the last node points to itself
        Node* nextOrphan;  // orphan list link, same convention
        TTCap terminalCap; // source capacity minus sink capacity, residual
        std::uint64_t timestamp;
        std::uint64_t distance; // arcs up to the terminal, 1 at a root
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

    static std::string Function(const char* member);
    Arc* Grow();
    void Augment(Arc* joining);
    void Adopt();
    void AddActive(Node* n);
    void AddOrphan(Node* n);

    System::Collection::Array<1, Node> mNodes;
    std::uint64_t mArcCount = 0;
    System::Collection::Array<1, Arc> mArcs;
    TFlow mFlow = 0;
    std::uint64_t mTime = 0;
    Node* mActiveFirst = nullptr;
    Node* mActiveLast = nullptr;
    Node* mOrphanFirst = nullptr;
    Node* mOrphanLast = nullptr;
    std::uint8_t mState = Empty;
};

extern template class BoykovKolmogorov<int, int, int>;
extern template class BoykovKolmogorov<float, float, float>;
extern template class BoykovKolmogorov<double, double, double>;

} // namespace General
} // namespace Flow
} // namespace Gc
