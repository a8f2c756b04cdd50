/*
 * Builds, walks and classifies the octree. Nodes gain eight contiguous children at a time, from
 * the shared pool or the heap, and the traversal relies on that layout to step between siblings.
 * The position tests compare packed offsets with the 2^(d-1) cells that the unit cube spans at
 * depth d.
 */
#include "poisson-reconstruction/OctNode.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace Poisson {

std::int64_t nodeCounter = 0;
bool useNodePool = false;
Allocator<OctNode> nodePool;

void setNodePool(int blockSize)
{
    if (blockSize > 0) {
        useNodePool = true;
        nodePool.setBlockSize(blockSize);
    } else {
        useNodePool = false;
    }
}

OctNode::OctNode() : serial(std::int32_t(nodeCounter++)) {}

OctNode::~OctNode()
{
    // The switch is read here, not remembered per node, so it has to keep its value for the life
    // of a tree. On the heap, delete[] runs the children's destructors and thus frees the whole
    // subtree.
    if (!useNodePool && children)
        delete[] children;
    children = nullptr;
    parent = nullptr;
}

int OctNode::initChildren()
{
    if (useNodePool) {
        children = nodePool.allocate(8);
    } else {
        delete[] children;
        children = new (std::nothrow) OctNode[8];
    }
    if (!children)
        fail("Failed to initialize children in OctNode::initChildren\n");
    int o[3];
    offsets(o);
    const int d = depth();
    for (int c = 0; c < 8; ++c) {
        OctNode& child = children[c];
        child.parent = this;
        child.children = nullptr;
        // Child 5 of a node at (1, 0, 2) has bits 1, 0, 1 and lands at (3, 0, 5).
        child.setDepthAndOffset(d + 1, 2 * o[0] + (c & 1), 2 * o[1] + ((c >> 1) & 1), 2 * o[2] + ((c >> 2) & 1));
    }
    return 1;
}

OctNode* OctNode::nextInSubtree(const OctNode* root, const OctNode* current)
{
    if (!current)
        return const_cast<OctNode*>(root);
    if (current->children)
        return current->children;
    // Climbs past last children until an ancestor has a next sibling. Stopping at root keeps the
    // walk out of root's own siblings.
    while (current != root) {
        const OctNode* p = current->parent;
        if (!p)
            return nullptr;
        const int c = int(current - p->children);
        if (c < 7)
            return const_cast<OctNode*>(current + 1);
        current = p;
    }
    return nullptr;
}

int OctNode::subtreeDepth() const
{
    if (!children)
        return 0;
    int d = 0;
    for (int c = 0; c < 8; ++c)
        d = std::max(d, children[c].subtreeDepth());
    return d + 1;
}

bool isInsideUnitCube(const OctNode* node)
{
    if (!node)
        return false;
    const int d = node->depth();
    if (d == 0)
        return false;
    const int n = 1 << (d - 1);
    return node->offset(0) < n && node->offset(1) < n && node->offset(2) < n;
}

bool isValidFEMNode(const OctNode* node, bool dirichlet)
{
    if (!node || node->depth() == 0)
        return false;
    const int h = 1 << (node->depth() - 1);
    for (int a = 0; a < 3; ++a) {
        const int o = node->offset(a);
        // Without Dirichlet, offset h passes although that cell lies just past the unit cube.
        if (dirichlet ? (o <= 0 || o >= h) : (o < 0 || o > h))
            return false;
    }
    return true;
}

bool isStencilInterior(const OctNode* node)
{
    if (!node || node->depth() == 0)
        return false;
    const int n = 1 << (node->depth() - 1);
    for (int a = 0; a < 3; ++a) {
        const int o = node->offset(a);
        // The range is empty below n = 8, so depth 4 is the first with such nodes, at offsets 3
        // and 4.
        if (o < 3 || o > n - 4)
            return false;
    }
    return true;
}

bool isCentreInterior(const OctNode* node)
{
    if (!node || node->depth() == 0)
        return false;
    const int n = 1 << (node->depth() - 1);
    for (int a = 0; a < 3; ++a) {
        const int o = node->offset(a);
        if (o < 1 || o > n - 2)
            return false;
    }
    return true;
}

void refineToDepth(OctNode* node, int a)
{
    // The limit a is one less than the stored depth. The first test makes the root split even when
    // a is negative.
    if (node->depth() > 0 && node->depth() - 1 >= a)
        return;
    if (!node->children)
        node->initChildren();
    for (int c = 0; c < 8; ++c)
        refineToDepth(&node->children[c], a);
}

void refineUniformly(OctNode* node, int levels)
{
    if (levels <= 0)
        return;
    if (!node->children)
        node->initChildren();
    for (int c = 0; c < 8; ++c)
        refineUniformly(&node->children[c], levels - 1);
}

} // namespace Poisson
