#pragma once
// Maximum flow and minimum s-t cut of a directed graph whose nodes may be
// joined to a source and to a sink. Use: Init, SetArcCap and
// SetTerminalArcCap, FindMaxFlow once, then NodeOrigin per node.
#include "edge-preserving-meshing/gc/Flow/Origin.h"

#include <cstddef>

namespace Gc {
namespace Flow {

template <class TFlow, class TTCap, class TCap>
class IMaxFlow {
public:
    virtual ~IMaxFlow() = default;

    // Drops any previous graph, then makes room for nodeCount nodes and
    // maxArcs arc pairs. The two hints must be non-zero.
    virtual void Init(std::size_t nodeCount, std::size_t maxArcs, std::size_t hintA, std::size_t hintB) = 0;
    // Arc pair n1 -> n2 with cap and n2 -> n1 with revCap.
    virtual void SetArcCap(std::size_t n1, std::size_t n2, TCap cap, TCap revCap) = 0;
    virtual void SetTerminalArcCap(std::size_t node, TTCap sourceCap, TTCap sinkCap) = 0;
    virtual TFlow FindMaxFlow() = 0;
    virtual Origin NodeOrigin(std::size_t node) = 0;
    // Whether the object can update a computed flow after capacity changes.
    virtual bool IsDynamic() const { return false; }
    virtual void FreeMemory() = 0;
};

} // namespace Flow
} // namespace Gc
