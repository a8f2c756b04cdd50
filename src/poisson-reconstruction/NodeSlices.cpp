/*
 * Orders the octree's nodes by a counting sort in two walks: the first counts nodes per depth and
 * slice, the second drops each node at its slice's next free position. The walk order survives
 * within a slice.
 */
#include "poisson-reconstruction/NodeSlices.h"

namespace Poisson {

void NodeSlices::build(OctNode& root)
{
    levels = root.subtreeDepth() + 1;
    sliceOffsets.assign(levels, {});
    for (int d = 0; d < levels; ++d)
        sliceOffsets[d].assign((std::size_t(1) << d) + 1, 0);
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n))
        ++sliceOffsets[n->depth()][n->offset(2) + 1];
    int c = 0;
    for (int d = 0; d < levels; ++d) {
        std::vector<int>& s = sliceOffsets[d];
        s[0] = c;
        for (std::size_t k = 0; k + 1 < s.size(); ++k)
            s[k + 1] += s[k];
        c = s.back();
    }
    nodes.assign(c, nullptr);
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n))
        nodes[sliceOffsets[n->depth()][n->offset(2)]++] = n;
    for (int d = 0; d < levels; ++d) {
        std::vector<int>& s = sliceOffsets[d];
        // Placing the nodes moved each slice's start to its end, which is the next slice's start,
        // so shifting the entries up by one restores them.
        for (std::size_t k = s.size() - 1; k > 0; --k)
            s[k] = s[k - 1];
        s[0] = d == 0 ? 0 : sliceOffsets[d - 1][std::size_t(1) << (d - 1)];
    }
}

void NodeSlices::build(OctNode& root, std::vector<int>* map)
{
    build(root);
    if (map) {
        map->resize(nodes.size());
        // The old serials must be saved before the loop below overwrites them.
        for (std::size_t i = 0; i < nodes.size(); ++i)
            (*map)[i] = nodes[i]->serial;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i]->serial = int(i);
}

} // namespace Poisson
