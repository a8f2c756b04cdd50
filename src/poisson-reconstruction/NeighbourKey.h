#pragma once
// Per-depth caches of the same-depth nodes around a node. A key of side S
// holds, for every tree depth, the S x S x S block of the node looked up
// last at that depth (x slowest, index (x * S + y) * S + z), the node itself
// at relative offset 0. Side 3 covers -1..1, 5 covers -2..2, 4 covers -1..2
// and 2 covers 0..1. Reading mode never creates nodes and reuses a level
// whose centre is the node; creating mode gives children to parent-level
// neighbours that lack them and reuses only complete levels.
#include "poisson-reconstruction/OctNode.h"

#include <array>
#include <vector>

namespace Poisson {

template <int S>
class NeighbourKey {
public:
    static constexpr int kLow = S == 2 ? 0 : (S == 5 ? -2 : -1);
    static constexpr int kCentre = -kLow;
    static constexpr int kCentreIndex = (kCentre * S + kCentre) * S + kCentre;
    using Block = std::array<OctNode*, S * S * S>;

    NeighbourKey() = default;
    explicit NeighbourKey(int depth) { setDepth(depth); }

    void setDepth(int depth)
    {
        mLevels.assign(depth >= 0 ? depth + 1 : 0, Block{});
        for (Block& b : mLevels)
            b.fill(nullptr);
    }
    int depth() const { return int(mLevels.size()) - 1; }

    Block& level(int d) { return mLevels[d]; }
    const Block& level(int d) const { return mLevels[d]; }

    const Block& get(OctNode* node, bool creating)
    {
        const int d = node->depth();
        if (d >= int(mLevels.size()))
            mLevels.resize(d + 1, Block{});
        Block& block = mLevels[d];
        if (block[kCentreIndex] == node && (!creating || complete(block)))
            return block;
        block.fill(nullptr);
        if (!node->parent) {
            block[kCentreIndex] = node;
            return block;
        }
        const Block& p = get(node->parent, creating);
        const int c = node->childIndex();
        const int bits[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
        int parentIndex[3][S], childBit[3][S];
        for (int a = 0; a < 3; ++a)
            for (int i = 0; i < S; ++i) {
                const int r = bits[a] + i + kLow; // offset from the parent's first child
                const int q = r >> 1;             // floor, r >= -2
                parentIndex[a][i] = q + kCentre;
                childBit[a][i] = r & 1;
            }
        for (int i = 0; i < S; ++i)
            for (int j = 0; j < S; ++j)
                for (int k = 0; k < S; ++k) {
                    OctNode* pn = p[(parentIndex[0][i] * S + parentIndex[1][j]) * S + parentIndex[2][k]];
                    if (!pn)
                        continue;
                    if (!pn->children) {
                        if (!creating)
                            continue;
                        pn->initChildren();
                    }
                    block[(i * S + j) * S + k] = pn->children + (childBit[0][i] | (childBit[1][j] << 1) | (childBit[2][k] << 2));
                }
        return block;
    }

private:
    static bool complete(const Block& b)
    {
        for (OctNode* n : b)
            if (!n)
                return false;
        return true;
    }
    std::vector<Block> mLevels;
};

using NeighbourKey2 = NeighbourKey<2>;
using NeighbourKey3 = NeighbourKey<3>;
using NeighbourKey4 = NeighbourKey<4>;
using NeighbourKey5 = NeighbourKey<5>;

// The 5 x 5 x 5 same-depth neighbourhood of a node from the 3 x 3 x 3 block
// of its parent (reading mode, not cached).
void getNeighbours5(NeighbourKey3& key, OctNode* node, OctNode* out[125]);
// The 4 x 4 x 4 nodes one depth finer at offsets 2k - 1 .. 2k + 2 around the
// node of the key's level `depth`; false when that level is empty.
bool getChildNeighbours4(const NeighbourKey4& key, int depth, OctNode* out[64]);

} // namespace Poisson
