/*
 * Packs rectangles largest first by walking a tree of nodes held in a flat vector, and runs the
 * texture generator's other counterpart of that idea nowhere else: pages, nodes and rectangles
 * refer to each other by index. Pack opens one root per page; Fill takes the first waiting
 * rectangle that fits a node, lets Split cut the remaining room into two children, and descends
 * into both. The first mNumPacked entries of mRects are the placed ones, and Fill depends on that
 * split of the list. GetPacks finally walks each tree to write the layout.
 */
#include "VeskBramor/Texture/BinPacker.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <utility>

namespace VeskBramor {

bool BinPacker::Pack(const std::vector<int>& rects, std::vector<std::vector<int>>& packs, int packSize,
                     bool allowRotation)
{
    VESK_THROW_CHECK(rects.size() % 2 == 0, "BinPacker::Pack needs (w, h) pairs");
    mPackSize = 0;
    mNumPacked = 0;
    mRects.clear();
    mNodes.clear();
    mRoots.clear();
    mPackSize = packSize;
    for (std::size_t i = 0; i + 1 < rects.size(); i += 2) {
        PackRect r;
        r.w = rects[i];
        r.h = rects[i + 1];
        // Pages are square, so a side longer than the page cannot be helped by a turn. Past this
        // check each rectangle fits an empty page.
        if (r.w > packSize || r.h > packSize)
            return false;
        // The id is the pair's position in the input, kept because the sort and the swaps in Fill
        // reorder mRects.
        r.id = static_cast<std::int32_t>(i / 2);
        mRects.push_back(r);
    }
    std::sort(mRects.begin(), mRects.end(),
              [](const PackRect& a, const PackRect& b) { return a.w * a.h > b.w * b.h; });
    while (mNumPacked < static_cast<int>(mRects.size())) {
        const int before = mNumPacked;
        PackRect root;
        root.w = packSize;
        root.h = packSize;
        mNodes.push_back(root);
        mRoots.push_back(static_cast<int>(mNodes.size()) - 1);
        Fill(mRoots.back(), allowRotation);
        // A rectangle with a negative side never fits; stop rather than open
        // pages forever.
        if (mNumPacked == before)
            break;
    }
    packs.resize(mRoots.size());
    for (std::size_t p = 0; p < mRoots.size(); ++p) {
        packs[p].clear();
        GetPacks(mRoots[p], packs[p]);
    }
    return mNumPacked == static_cast<int>(mRects.size());
}

bool BinPacker::Fits(PackRect& rect, const PackRect& node, bool allowRotation) const
{
    if (rect.w <= node.w && rect.h <= node.h)
        return true;
    // A turn changes the stored rectangle itself, so Split then works with the sides as placed.
    if (allowRotation && rect.h <= node.w && rect.w <= node.h) {
        std::swap(rect.w, rect.h);
        rect.rotated = !rect.rotated;
        return true;
    }
    return false;
}

void BinPacker::Fill(int node, bool allowRotation)
{
    while (node != -1) {
        VESK_THROW_CHECK(PackIsValid(node), "BinPacker: invalid node %d", node);
        int found = -1;
        for (int i = mNumPacked; i < static_cast<int>(mRects.size()); ++i)
            if (Fits(mRects[i], mNodes[node], allowRotation)) {
                found = i;
                break;
            }
        if (found < 0)
            return;
        Split(node, found);
        // Moves the placed rectangle into the packed front part, so the next search can start at
        // mNumPacked.
        std::swap(mRects[mNumPacked], mRects[found]);
        ++mNumPacked;
        Fill(mNodes[node].child0, allowRotation);
        // The node is looked up again by index, since the recursion may have grown mNodes and
        // moved its elements.
        node = mNodes[node].child1;
    }
}

void BinPacker::Split(int node, int rect)
{
    VESK_THROW_CHECK(PackIsValid(node) && RectIsValid(rect), "BinPacker: invalid split %d %d", node, rect);
    const PackRect n = mNodes[node];
    PackRect& r = mRects[rect];
    auto make = [](int x, int y, int w, int h) {
        PackRect f;
        f.x = x;
        f.y = y;
        f.w = w;
        f.h = h;
        return f;
    };
    // Two ways to cut the L-shaped rest: rf with br is a vertical cut, bf with rr a horizontal
    // one. The cut with the largest single piece wins. For 60 x 30 in 100 x 100 the areas are 4000
    // and 4200 against 7000 and 1200, so the horizontal cut is taken and the 7000 piece becomes
    // child0, filled first.
    const PackRect rf = make(n.x + r.w, n.y, n.w - r.w, n.h);
    const PackRect br = make(n.x, n.y + r.h, r.w, n.h - r.h);
    const PackRect bf = make(n.x, n.y + r.h, n.w, n.h - r.h);
    const PackRect rr = make(n.x + r.w, n.y, n.w - r.w, r.h);
    auto area = [](const PackRect& f) { return f.w * f.h; };
    PackRect c0, c1;
    if (std::max(area(rf), area(br)) > std::max(area(bf), area(rr))) {
        c0 = area(br) > area(rf) ? br : rf;
        c1 = area(br) > area(rf) ? rf : br;
    } else {
        c0 = area(rr) > area(bf) ? rr : bf;
        c1 = area(rr) > area(bf) ? bf : rr;
    }
    mNodes.push_back(c0);
    mNodes.push_back(c1);
    // Taken only after both push_backs, which can invalidate references into mNodes.
    PackRect& target = mNodes[node];
    target.w = r.w;
    target.h = r.h;
    target.id = r.id;
    target.rotated = r.rotated;
    target.child0 = static_cast<int>(mNodes.size()) - 2;
    target.child1 = static_cast<int>(mNodes.size()) - 1;
    r.packed = true;
}

void BinPacker::GetPacks(int node, std::vector<int>& out) const
{
    while (node != -1) {
        VESK_THROW_CHECK(PackIsValid(node), "BinPacker: invalid node %d", node);
        const PackRect& n = mNodes[node];
        // Only a node that holds a rectangle has children, so a free node ends this branch.
        if (n.id == -1)
            return;
        out.push_back(n.id);
        out.push_back(n.x);
        out.push_back(n.y);
        out.push_back(n.rotated ? 1 : 0);
        if (n.child0 != -1)
            GetPacks(n.child0, out);
        node = n.child1;
    }
}

} // namespace VeskBramor
