#pragma once
// Guillotine packing of integer rectangles into square pages: each page is
// a tree of free nodes; a rectangle placed in a node splits the rest of it
// into two free children. Rectangles may be turned by a quarter when that is
// the only way they fit a node.
#include <cstdint>
#include <vector>

namespace VeskBramor {

class BinPacker {
public:
    // rects: w0, h0, w1, h1, ... (an even count). On success packs holds one
    // list per page of (id, x, y, rotated) quadruples, id being the pair's
    // position in rects. False, with packs untouched, when a rectangle is
    // larger than the page in either direction.
    bool Pack(const std::vector<int>& rects, std::vector<std::vector<int>>& packs, int packSize, bool allowRotation);

private:
    struct PackRect {
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        std::int32_t id = -1;
        std::int32_t child0 = -1, child1 = -1;
        bool rotated = false;
        bool packed = false;
    };

    void Fill(int node, bool allowRotation);
    void Split(int node, int rect);
    void GetPacks(int node, std::vector<int>& out) const;
    bool Fits(PackRect& rect, const PackRect& node, bool allowRotation) const;
    bool PackIsValid(int node) const { return node >= 0 && node < static_cast<int>(mNodes.size()); }
    bool RectIsValid(int rect) const { return rect >= 0 && rect < static_cast<int>(mRects.size()); }

    int mPackSize = 0;
    int mNumPacked = 0;
    std::vector<PackRect> mRects;
    std::vector<PackRect> mNodes;
    std::vector<int> mRoots;
};

} // namespace VeskBramor
