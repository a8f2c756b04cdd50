#pragma once
// Sparse octree of values over a cube of `size` cells per axis (a power of
// two, at least 8). Branch nodes hold eight children (child index x bit +
// 2 y bit + 4 z bit); the lowest level is an aggregate of 8 x 8 x 8 values
// (index (x & 7) + 8 (y & 7) + 64 (z & 7)); a leaf holds one value for its
// whole cube. Positions that hold nothing read as the default value.
//
//   VeskCore::Octree<std::uint32_t> tree(0xFFFFFFFFu, 512);
//   tree.at(3, 4, 5) = 7;            // creates the nodes on the way
//   tree.get(3, 4, 6);               // 0xFFFFFFFF, creates nothing
#include <cstdint>

#include "VeskCore/Assert.h"

namespace VeskCore {

template <class T>
class Octree {
public:
    enum NodeKind { BranchNode = 0, AggregateNode = 1, LeafNode = 2 };
    static constexpr int kAggregateSize = 8;

    Octree(const T& defaultValue, int size) : mDefault(defaultValue), mSize(size)
    {
        VESK_THROW_CHECK(size >= kAggregateSize && ((size - 1) & size) == 0, "( ( size - 1 ) & size ) == 0");
    }
    ~Octree() { deleteNode(mRoot); }
    Octree(const Octree&) = delete;
    Octree& operator=(const Octree&) = delete;

    int size() const { return mSize; }
    const T& defaultValue() const { return mDefault; }
    bool empty() const { return mRoot == nullptr; }

    // The writable value at (x, y, z); creates the nodes on the way.
    T& at(int x, int y, int z)
    {
        checkCoordinates(x, y, z);
        Node** slot = &mRoot;
        for (int d = mSize; d != kAggregateSize;) {
            if (!*slot)
                *slot = new Branch();
            if ((*slot)->kind != BranchNode)
                return static_cast<Leaf*>(*slot)->value;
            d /= 2;
            slot = &static_cast<Branch*>(*slot)->children[childIndex(x, y, z, d)];
        }
        if (!*slot)
            *slot = new Aggregate(mDefault);
        if ((*slot)->kind == LeafNode)
            return static_cast<Leaf*>(*slot)->value;
        return static_cast<Aggregate*>(*slot)->values[aggregateIndex(x, y, z)];
    }

    // The value at (x, y, z), the default value where nothing is stored.
    const T& get(int x, int y, int z) const
    {
        checkCoordinates(x, y, z);
        const Node* node = mRoot;
        for (int d = mSize; d != kAggregateSize;) {
            if (!node)
                return mDefault;
            if (node->kind != BranchNode)
                return static_cast<const Leaf*>(node)->value;
            d /= 2;
            node = static_cast<const Branch*>(node)->children[childIndex(x, y, z, d)];
        }
        if (!node)
            return mDefault;
        if (node->kind == LeafNode)
            return static_cast<const Leaf*>(node)->value;
        return static_cast<const Aggregate*>(node)->values[aggregateIndex(x, y, z)];
    }

    // Removes every node.
    void clear()
    {
        deleteNode(mRoot);
        mRoot = nullptr;
    }

    // Nodes in the tree (for memory accounting and tests).
    std::uint64_t nodeCount() const { return countNodes(mRoot); }

private:
    struct Node {
        explicit Node(NodeKind k) : kind(k) {}
        NodeKind kind;
    };
    struct Branch : Node {
        Branch() : Node(BranchNode) {}
        Node* children[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    };
    struct Aggregate : Node {
        explicit Aggregate(const T& v) : Node(AggregateNode)
        {
            for (T& value : values)
                value = v;
        }
        T values[kAggregateSize * kAggregateSize * kAggregateSize];
    };
    struct Leaf : Node {
        explicit Leaf(const T& v) : Node(LeafNode), value(v) {}
        T value;
    };

    static int childIndex(int x, int y, int z, int d)
    {
        return ((x & d) ? 1 : 0) + ((y & d) ? 2 : 0) + ((z & d) ? 4 : 0);
    }
    static int aggregateIndex(int x, int y, int z) { return (x & 7) + 8 * (y & 7) + 64 * (z & 7); }

    void checkCoordinates(int x, int y, int z) const
    {
        VESK_THROW_CHECK(x >= 0 && x < mSize, "x >= 0 && x < size_");
        VESK_THROW_CHECK(y >= 0 && y < mSize, "y >= 0 && y < size_");
        VESK_THROW_CHECK(z >= 0 && z < mSize, "z >= 0 && z < size_");
    }

    static void deleteNode(Node* node)
    {
        if (!node)
            return;
        switch (node->kind) {
        case BranchNode: {
            Branch* b = static_cast<Branch*>(node);
            for (Node* child : b->children) {
                VESK_THROW_CHECK(child != node, "children[ i ][ j ][ k ] != this");
                deleteNode(child);
            }
            delete b;
            break;
        }
        case AggregateNode:
            delete static_cast<Aggregate*>(node);
            break;
        default:
            delete static_cast<Leaf*>(node);
            break;
        }
    }

    static std::uint64_t countNodes(const Node* node)
    {
        if (!node)
            return 0;
        std::uint64_t n = 1;
        if (node->kind == BranchNode)
            for (const Node* child : static_cast<const Branch*>(node)->children)
                n += countNodes(child);
        return n;
    }

    T mDefault;
    int mSize;
    Node* mRoot = nullptr;
};

} // namespace VeskCore
