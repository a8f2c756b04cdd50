/*
 * Cuts the marked area of a scaled photograph into rectangular patches that carry their own
 * triangles, and packs one patch into the unmarked space of another. The calls build on each
 * other: fill marks the mask through the camera, shrinkAndSplit turns it into new patches, and
 * insert relies on the free counts and cursors set when a patch is cropped. Triangles are shared
 * by pointer, and their texture coordinates are shifted in place to stay relative to the mask that
 * holds them. Patches have no camera, so fill does nothing on them and shrinkAndSplit refuses
 * them.
 */
#include "VeskBramor/Texture/TrianglesFiller.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"

#include <cmath>

namespace VeskBramor {

namespace {

// Intervals of [0, n) separated by more than 2m empty lines; empty(i) tells
// whether line i is empty.
template <class Empty>
std::vector<std::pair<int, int>> intervals(int n, int m, Empty empty)
{
    std::vector<std::pair<int, int>> out;
    int start = 0, run = 0;
    for (int x = m; x <= n - m - 1; ++x) {
        const bool isEmpty = empty(x);
        if (!isEmpty && run > 2 * m) {
            out.emplace_back(start, x - run + m);
            start = x - m;
        }
        run = isEmpty ? run + 1 : 0;
    }
    // Trailing empty lines stay in the last interval; shrink crops them later.
    out.emplace_back(start, n - 1);
    return out;
}

} // namespace

TrianglesFiller::TrianglesFiller(DozuViD::Camera* camera, const std::vector<TextureTriangle*>& triangles, double scale)
    : mCamera(camera), mTriangles(triangles.begin(), triangles.end()), mScale(scale)
{
    // Rounded up so that a fractional last column or row still gets pixels. Without a camera the
    // mask is empty.
    const int w = camera ? static_cast<int>(std::ceil(camera->getWidth() * scale)) : 0;
    const int h = camera ? static_cast<int>(std::ceil(camera->getHeight() * scale)) : 0;
    mMask = ByteMask(w, h);
}

TrianglesFiller::TrianglesFiller(const TrianglesFiller& q, int x0, int x1, int y0, int y1)
    : mCamera(nullptr), mOffsetX(q.mOffsetX + x0), mOffsetY(q.mOffsetY + y0), mScale(q.mScale)
{
    mMask = ByteMask(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            mMask.at(x - x0, y - y0) = q.mMask.at(x, y);
    // The centroid, in pixels of q's mask, decides which patch takes a triangle. The shift acts on
    // the shared triangle, so it is visible through q as well.
    for (TextureTriangle* t : q.mTriangles) {
        const double cx = (t->getUV(0)[0] + t->getUV(1)[0] + t->getUV(2)[0]) / 3.0;
        const double cy = (t->getUV(0)[1] + t->getUV(1)[1] + t->getUV(2)[1]) / 3.0;
        if (x0 < cx && cx < x1 && y0 < cy && cy < y1) {
            for (int i = 0; i < 3; ++i) {
                t->getUV(i)[0] -= x0;
                t->getUV(i)[1] -= y0;
            }
            mTriangles.push_back(t);
        }
    }
}

TrianglesFiller::~TrianglesFiller() = default;

void TrianglesFiller::fill()
{
    if (!mCamera)
        return;
    const std::vector<TextureTriangle*> triangles(mTriangles.begin(), mTriangles.end());
    const long n = static_cast<long>(triangles.size());
#pragma omp parallel for schedule(static)
    // Overlapping triangles can mark the same pixel from several threads, which relies on the
    // marks being atomic stores of the same value.
    for (long i = 0; i < n; ++i)
        rasterizeTriangleMask(*triangles[static_cast<std::size_t>(i)], *mCamera, mMask, mScale);
}

long TrianglesFiller::columnSum(int x) const
{
    long s = 0;
    for (int y = 0; y < mMask.height; ++y)
        s += mMask.at(x, y);
    return s;
}

long TrianglesFiller::rowSum(int y) const
{
    long s = 0;
    const std::uint8_t* row = mMask.data.data() + static_cast<std::size_t>(y) * mMask.width;
    for (int x = 0; x < mMask.width; ++x)
        s += row[x];
    return s;
}

std::vector<TrianglesFiller*> TrianglesFiller::shrinkAndSplit()
{
    if (!mCamera) {
        VESK_FAIL("calling shrinkAndSplit with known texture coordinates");
        return {};
    }
    std::vector<TrianglesFiller*> work{this};
    bool splitHappened = true;
    // One round is not enough: a column that is empty within a patch may have been marked
    // elsewhere in its parent. The loop ends after a round in which no patch gives more than one
    // part.
    while (splitHappened) {
        splitHappened = false;
        std::vector<TrianglesFiller*> next;
        for (TrianglesFiller* q : work) {
            std::vector<TrianglesFiller*> parts = q->split(2);
            // split copies into new patches, so a spent one is released here, except this, which
            // the method did not allocate.
            if (q != this)
                delete q;
            if (parts.size() > 1)
                splitHappened = true;
            next.insert(next.begin(), parts.begin(), parts.end());
        }
        work.swap(next);
    }
    for (TrianglesFiller* f : work)
        f->shrink(2);
    // The caller owns the returned patches. The list is empty if nothing was marked.
    return work;
}

std::vector<TrianglesFiller*> TrianglesFiller::split(int m)
{
    std::vector<std::pair<int, int>> columns, rows;
    {
        std::vector<long> colSums(static_cast<std::size_t>(mMask.width), 0);
        std::vector<long> rowSums(static_cast<std::size_t>(mMask.height), 0);
        for (int y = 0; y < mMask.height; ++y) {
            const std::uint8_t* row = mMask.data.data() + static_cast<std::size_t>(y) * mMask.width;
            for (int x = 0; x < mMask.width; ++x) {
                colSums[static_cast<std::size_t>(x)] += row[x];
                rowSums[static_cast<std::size_t>(y)] += row[x];
            }
        }
        columns = intervals(mMask.width, m, [&](int x) { return colSums[static_cast<std::size_t>(x)] == 0; });
        rows = intervals(mMask.height, m, [&](int y) { return rowSums[static_cast<std::size_t>(y)] == 0; });
    }
    std::vector<TrianglesFiller*> out;
    // Both loops must ascend. A claimed triangle stays in mTriangles with its coordinates lowered,
    // so it cannot fall into a later patch, which lies further right or further down.
    for (const auto& c : columns)
        for (const auto& r : rows) {
            TrianglesFiller* patch = new TrianglesFiller(*this, c.first, c.second, r.first, r.second);
            bool any = false;
            // Crossing columns with rows also yields blank cells: two blobs on a diagonal can give
            // four cells, of which two hold marks.
            for (std::uint8_t v : patch->mMask.data)
                if (v) {
                    any = true;
                    break;
                }
            if (!patch->mTriangles.empty() && any)
                out.push_back(patch);
            else
                delete patch;
        }
    return out;
}

void TrianglesFiller::shrink(int m)
{
    const int W = mMask.width, H = mMask.height;
    std::vector<long> colSums(static_cast<std::size_t>(W), 0), rowSums(static_cast<std::size_t>(H), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            colSums[static_cast<std::size_t>(x)] += mMask.at(x, y);
            rowSums[static_cast<std::size_t>(y)] += mMask.at(x, y);
        }
    auto lowEnd = [m](const std::vector<long>& sums) {
        const int n = static_cast<int>(sums.size());
        for (int i = 0; i < n; ++i)
            if (sums[static_cast<std::size_t>(i)] >= 1)
                return i > m ? i - m : 0;
        return 0;
    };
    auto highEnd = [m](const std::vector<long>& sums, int low) {
        const int n = static_cast<int>(sums.size());
        for (int i = n - 1; i > low; --i)
            if (sums[static_cast<std::size_t>(i)] >= 1)
                return n - 1 - i > m ? i + m : n - 1;
        return n - 1;
    };
    const int x0 = lowEnd(colSums), x1 = highEnd(colSums, x0);
    const int y0 = lowEnd(rowSums), y1 = highEnd(rowSums, y0);
    ByteMask cropped(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            cropped.at(x - x0, y - y0) = mMask.at(x, y);
    mMask = std::move(cropped);
    for (TextureTriangle* t : mTriangles)
        for (int i = 0; i < 3; ++i) {
            t->getUV(i)[0] -= x0;
            t->getUV(i)[1] -= y0;
        }
    // Summed over all crops, so that a patch's pixel plus its offset gives the place in the first
    // filler's grid.
    mOffsetX += x0;
    mOffsetY += y0;
    const int w = mMask.width, h = mMask.height;
    mRowFree.assign(static_cast<std::size_t>(h), 0);
    mColumnFree.assign(static_cast<std::size_t>(w), 0);
    for (int y = m; y <= h - m - 1; ++y) {
        int set = 0;
        for (int x = 0; x < w; ++x)
            set += mMask.at(x, y) ? 1 : 0;
        mRowFree[static_cast<std::size_t>(y)] = w - m - set;
    }
    for (int x = m; x <= w - m - 1; ++x) {
        int set = 0;
        for (int y = 0; y < h; ++y)
            set += mMask.at(x, y) ? 1 : 0;
        mColumnFree[static_cast<std::size_t>(x)] = h - m - set;
    }
    mCursorX = m;
    mCursorY = m;
}

// Needs shrink to have run on this filler, since the free counts are sized there. The cursors
// persist between calls, so a search resumes where the last one stopped. On false, other and its
// triangles are unchanged, though the cursors may have moved.
bool TrianglesFiller::insert(TrianglesFiller& other)
{
    const int W = mMask.width, H = mMask.height;
    const int w = other.mMask.width, h = other.mMask.height;
    if (w >= W || h >= H || mCursorX >= W - w - 2)
        return false;
    // Keeps the rectangle off the right border: W = 100 and w = 20 let x reach 77, so the last
    // column covered is 96.
    for (; mCursorX < W - w - 2; ++mCursorX) {
        const int x = mCursorX;
        if (mColumnFree[static_cast<std::size_t>(x)] < w || mCursorY >= H - h - 2)
            continue;
        while (mCursorY < H - h - 2) {
            const int y = mCursorY;
            if (mRowFree[static_cast<std::size_t>(y)] < h) {
                ++mCursorY;
                continue;
            }
            int blockedAt = -1;
            for (int xx = x; xx < x + w && blockedAt < 0; ++xx)
                for (int yy = y; yy < y + h; ++yy)
                    if (mMask.at(xx, yy)) {
                        blockedAt = yy;
                        break;
                    }
            if (blockedAt >= 0) {
                // Any start from y to blockedAt would still cover the marked pixel, so those rows
                // are skipped at once. With y = 5, h = 10 and a mark at row 9, the next try is row
                // 10.
                mCursorY = blockedAt + 1;
                continue;
            }
            // The whole rectangle is taken, including other's blank pixels, so later patches
            // cannot land in its holes. It was entirely unmarked, so each column's count drops by
            // exactly h and each row's by w.
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                    mMask.at(xx, yy) = 1;
            for (int xx = x; xx < x + w; ++xx)
                mColumnFree[static_cast<std::size_t>(xx)] -= h;
            for (int yy = y; yy < y + h; ++yy)
                mRowFree[static_cast<std::size_t>(yy)] -= w;
            // Brings the coordinates into this grid before the triangles change hands. Clearing
            // other afterwards keeps them from being held, and shifted, by both fillers.
            for (TextureTriangle* t : other.mTriangles)
                for (int i = 0; i < 3; ++i) {
                    t->getUV(i)[0] += x;
                    t->getUV(i)[1] += y;
                }
            mTriangles.insert(mTriangles.begin(), other.mTriangles.begin(), other.mTriangles.end());
            other.mTriangles.clear();
            return true;
        }
    }
    return false;
}

} // namespace VeskBramor
