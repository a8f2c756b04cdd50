#pragma once
// The nodes sorted by depth, then by z offset, then in depth-first order;
// for depth d and slice s the nodes occupy positions
// [sliceOffsets[d][s], sliceOffsets[d][s + 1]).
#include "poisson-reconstruction/OctNode.h"

#include <vector>

namespace Poisson {

class NodeSlices {
public:
    int levels = 0;
    std::vector<std::vector<int>> sliceOffsets;
    std::vector<OctNode*> nodes;

    void build(OctNode& root);
    // Also gives every node its position as serial; map[i] receives the
    // previous serial of the node at position i.
    void build(OctNode& root, std::vector<int>* map);

    int nodeCount() const { return levels ? sliceOffsets[levels - 1][std::size_t(1) << (levels - 1)] : 0; }
    int depthBegin(int d) const { return sliceOffsets[d][0]; }
    int depthEnd(int d) const { return sliceOffsets[d][std::size_t(1) << d]; }
    int sliceBegin(int d, int s) const { return sliceOffsets[d][s]; }
};

} // namespace Poisson
