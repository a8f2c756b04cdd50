#pragma once
// One node of the adaptive octree. The root spans [0, 2]^3 and its child 0
// the unit cube that holds the data; a node of stored depth d at offsets o
// is cell o of the root cube's grid of 2^d cells per axis (width 2^-(d-1)).
// Children are eight contiguous nodes; child c has x bit c & 1, y bit
// (c >> 1) & 1, z bit (c >> 2) & 1.
#include "poisson-reconstruction/Allocator.h"

#include <cstdint>

namespace Poisson {

class OctNode {
public:
    static constexpr std::uint64_t kDepthMask = 31;
    static constexpr std::uint64_t kOffsetMask = 524287;
    static constexpr int kOffsetShift0 = 5;
    static constexpr int kOffsetShift1 = kOffsetShift0 + 19;
    static constexpr int kOffsetShift2 = kOffsetShift1 + 19;

    OctNode();
    ~OctNode();
    OctNode(const OctNode&) = delete;
    OctNode& operator=(const OctNode&) = delete;

    std::uint64_t packedDepthOffset = 0;
    OctNode* parent = nullptr;
    OctNode* children = nullptr;
    std::int32_t serial = 0;
    std::uint8_t flags = 0;

    enum Flag : std::uint8_t { InsideUnitCube = 1, ValidFunction = 2 };

    int depth() const { return int(packedDepthOffset & kDepthMask); }
    int offset(int axis) const
    {
        static const int shift[3] = {kOffsetShift0, kOffsetShift1, kOffsetShift2};
        return int((packedDepthOffset >> shift[axis]) & kOffsetMask);
    }
    void offsets(int o[3]) const
    {
        o[0] = offset(0);
        o[1] = offset(1);
        o[2] = offset(2);
    }
    void setDepthAndOffset(int d, int x, int y, int z)
    {
        packedDepthOffset = (std::uint64_t(d) & kDepthMask) | ((std::uint64_t(x) & kOffsetMask) << kOffsetShift0)
                            | ((std::uint64_t(y) & kOffsetMask) << kOffsetShift1)
                            | ((std::uint64_t(z) & kOffsetMask) << kOffsetShift2);
    }
    bool hasChildren() const { return children != nullptr; }
    int childIndex() const { return int(this - parent->children); }
    bool inside() const { return flags & InsideUnitCube; }

    // Width and corner in unit-cube coordinates.
    double width() const { return 1.0 / double(std::int64_t(1) << depth()) * 2.0; }

    // Gives a leaf its eight children; returns 1.
    int initChildren();
    // Depth-first pre-order successor of `current` within the subtree of
    // `root`; the root itself when current is null; null at the end.
    static OctNode* nextInSubtree(const OctNode* root, const OctNode* current);
    // 0 for a leaf, otherwise 1 + the deepest child.
    int subtreeDepth() const;
};

// The node exists and carries the InsideUnitCube flag.
inline bool inside(const OctNode* n) { return n && (n->flags & OctNode::InsideUnitCube); }

// Process-wide state of the reconstruction: one reconstruction at a time.
extern std::int64_t nodeCounter;
extern bool useNodePool;
extern Allocator<OctNode> nodePool;
// blockSize > 0 switches the pool on with that block size, else off.
void setNodePool(int blockSize);

// Stored depth 1 and more, all offsets in 0 .. 2^(d-1) - 1.
bool isInsideUnitCube(const OctNode* node);
// Dirichlet: offsets strictly inside 0 .. 2^(d-1); otherwise 0 .. 2^(d-1).
bool isValidFEMNode(const OctNode* node, bool dirichlet);
// Offsets 3 .. 2^(d-1) - 4 on every axis.
bool isStencilInterior(const OctNode* node);
// Offsets 1 .. 2^(d-1) - 2 on every axis.
bool isCentreInterior(const OctNode* node);

void refineToDepth(OctNode* node, int localDepth);
void refineUniformly(OctNode* node, int levels);

} // namespace Poisson
