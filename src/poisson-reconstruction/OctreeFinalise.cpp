// Finalisation: every node with children sees a complete 5 x 5 x 5 block of
// same-depth nodes; then the nodes are sorted and flagged.
#include "poisson-reconstruction/Octree.h"

namespace Poisson {

void Octree::balanceNeighbourhoods(std::vector<int>& indexMap)
{
    if (finalisationState == 2)
        return;
    finalisationState = 2;
    const int D = root.subtreeDepth();
    NeighbourKey5 key(D > 0 ? D - 1 : 0);
    std::vector<OctNode*> split;
    for (int d = D - 1; d >= 0; --d) {
        split.clear();
        for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n))
            if (n->depth() == d && n->children)
                split.push_back(n);
        for (OctNode* n : split)
            key.get(n, true);
    }
    buildSortedNodes(&indexMap);
    setNodeFlags();
    deepestDepth = sortedNodes.levels - 1;
}

void Octree::buildSortedNodes(std::vector<int>* indexMap) { sortedNodes.build(root, indexMap); }

void Octree::setNodeFlags()
{
    for (OctNode* n : sortedNodes.nodes) {
        n->flags = 0;
        if (isInsideUnitCube(n))
            n->flags |= OctNode::InsideUnitCube;
        if (isValidFEMNode(n, dirichletBoundary))
            n->flags |= OctNode::ValidFunction;
    }
}

} // namespace Poisson
