#include "edge-preserving-meshing/DelaunayTriangulator.h"

#include "edge-preserving-meshing/ExactPredicates.h"

#include <algorithm>
#include <utility>

namespace VeskQuillon {

using ExactPredicates::inSphere;
using ExactPredicates::orient;

namespace {

// The face opposite vertex i, in the order that sees vertex i on its
// positive side.
constexpr int kFace[4][3] = {{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}};

// The two positions besides j and i.
constexpr int kEdge[4][4][2] = {{{0, 0}, {2, 3}, {1, 3}, {1, 2}},
                                {{2, 3}, {0, 0}, {0, 3}, {0, 2}},
                                {{1, 3}, {0, 3}, {0, 0}, {0, 1}},
                                {{1, 2}, {0, 2}, {0, 1}, {0, 0}}};

// A freed cell's first vertex.
constexpr std::int32_t kFreed = -2;

inline std::uint64_t edgeKey(std::int32_t a, std::int32_t b)
{
    std::uint32_t x = std::uint32_t(a), y = std::uint32_t(b);
    if (x > y)
        std::swap(x, y);
    return std::uint64_t(x) << 32 | y;
}

constexpr std::uint64_t kEmptyKey = ~std::uint64_t(0);

} // namespace

DelaunayTriangulator::DelaunayTriangulator(const double* xyz, const std::int32_t* rank, std::int32_t count)
    : mXyz(xyz), mRank(rank), mCount(count), mLocalStamp(std::size_t(count) + 1, 0),
      mLocal(std::size_t(count) + 1, 0), mGlueTable(std::size_t(kGlueTable * kGlueTable))
{
}

std::int32_t DelaunayTriangulator::newCell()
{
    if (!mFree.empty()) {
        const std::int32_t c = mFree.back();
        mFree.pop_back();
        return c;
    }
    mCells.emplace_back();
    mMark.push_back(0);
    return std::int32_t(mCells.size() - 1);
}

std::int32_t DelaunayTriangulator::mirror(std::int32_t cell, std::int32_t neighbour) const
{
    const Cell& n = mCells[std::size_t(neighbour)];
    for (int k = 0; k < 3; ++k)
        if (n.n[k] == cell)
            return k;
    return 3;
}

bool DelaunayTriangulator::start(std::vector<std::int32_t>& order)
{
    // The first four points of the order that span space go first.
    std::int32_t third = -1, fourth = -1;
    for (std::int32_t k = 2; k < mCount && third < 0; ++k)
        if (!ExactPredicates::collinear(point(0), point(1), point(k)))
            third = k;
    if (third < 0)
        return false;
    for (std::int32_t k = 2; k < mCount && fourth < 0; ++k)
        if (k != third && orient(point(0), point(1), point(third), point(k)) != 0)
            fourth = k;
    if (fourth < 0)
        return false;
    order.clear();
    order.reserve(std::size_t(mCount));
    for (std::int32_t k = 2; k < mCount; ++k)
        if (k != third && k != fourth)
            order.push_back(k);

    mCells.clear();
    mCells.reserve(std::size_t(mCount) * 7 + 16);
    mMark.reserve(mCells.capacity());
    const std::int32_t root = newCell();
    Cell& r = mCells[std::size_t(root)];
    r.v[0] = 0;
    r.v[1] = 1;
    r.v[2] = third;
    r.v[3] = fourth;
    if (orient(point(0), point(1), point(third), point(fourth)) < 0)
        std::swap(r.v[2], r.v[3]);
    mCreated.clear();
    mBoundary.clear();
    for (int i = 0; i < 4; ++i) {
        const std::int32_t c = newCell();
        Cell& h = mCells[std::size_t(c)];
        const Cell& root4 = mCells[std::size_t(root)];
        h.v[0] = root4.v[kFace[i][0]];
        h.v[1] = root4.v[kFace[i][2]];
        h.v[2] = root4.v[kFace[i][1]];
        h.v[3] = kInfinite;
        h.n[3] = root;
        mCells[std::size_t(root)].n[i] = c;
        mCreated.push_back(c);
        Boundary b;
        std::copy(h.v, h.v + 4, b.v);
        b.face = 3;
        mBoundary.push_back(b);
    }
    glue();
    mLast = root;
    return true;
}

void DelaunayTriangulator::glue()
{
    // The new cells' faces through the new vertex meet in pairs, one pair
    // per edge of the cavity's boundary. The boundary's vertices get small
    // numbers, and a table of their pairs holds the first face of each.
    ++mGlueStamp;
    std::int32_t vertices = 0;
    bool small = true;
    for (std::size_t k = 0; k < mCreated.size() && small; ++k) {
        const Boundary& b = mBoundary[k];
        for (int j = 0; j < 4; ++j) {
            if (j == b.face)
                continue;
            const std::size_t v = std::size_t(b.v[j] + 1);
            if (mLocalStamp[v] != mGlueStamp) {
                mLocalStamp[v] = mGlueStamp;
                mLocal[v] = vertices++;
            }
        }
        small = vertices <= kGlueTable;
    }
    if (!small) {
        glueLarge();
        return;
    }
    for (std::size_t k = 0; k < mCreated.size(); ++k) {
        const std::int32_t c = mCreated[k];
        const Boundary& b = mBoundary[k];
        for (int i = 0; i < 4; ++i) {
            if (i == b.face)
                continue;
            const int* e = kEdge[b.face][i];
            std::int32_t x = mLocal[std::size_t(b.v[e[0]] + 1)], y = mLocal[std::size_t(b.v[e[1]] + 1)];
            if (x > y)
                std::swap(x, y);
            GlueSlot& slot = mGlueTable[std::size_t(x * kGlueTable + y)];
            if (slot.stamp == mGlueStamp) {
                mCells[std::size_t(c)].n[i] = slot.face >> 2;
                mCells[std::size_t(slot.face >> 2)].n[slot.face & 3] = c;
            } else {
                slot.stamp = mGlueStamp;
                slot.face = c << 2 | i;
            }
        }
    }
}

// A cavity with many boundary vertices: the faces meet through a hash table
// of their edges.
void DelaunayTriangulator::glueLarge()
{
    std::size_t size = 64;
    while (size < 4 * mCreated.size())
        size *= 2;
    if (mEdgeKeys.size() < size) {
        mEdgeKeys.assign(size, kEmptyKey);
        mEdgeSlots.resize(size);
    }
    const std::size_t mask = size - 1;
    mUsedSlots.clear();
    for (std::size_t k = 0; k < mCreated.size(); ++k) {
        const std::int32_t c = mCreated[k];
        const Boundary& b = mBoundary[k];
        for (int i = 0; i < 4; ++i) {
            if (i == b.face)
                continue;
            // The two vertices besides the new one and the one opposite.
            const int* e = kEdge[b.face][i];
            const std::uint64_t key = edgeKey(b.v[e[0]], b.v[e[1]]);
            std::size_t h = std::size_t((key * 0x9e3779b97f4a7c15ull) >> 40) & mask;
            while (mEdgeKeys[h] != kEmptyKey && mEdgeKeys[h] != key)
                h = (h + 1) & mask;
            if (mEdgeKeys[h] == key) {
                const std::int32_t other = mEdgeSlots[h];
                mCells[std::size_t(c)].n[i] = other >> 2;
                mCells[std::size_t(other >> 2)].n[other & 3] = c;
                mEdgeKeys[h] = kEmptyKey - 1; // matched: a tombstone keeps the probes going
            } else {
                mEdgeKeys[h] = key;
                mEdgeSlots[h] = c << 2 | i;
                mUsedSlots.push_back(std::int32_t(h));
            }
        }
    }
    for (const std::int32_t h : mUsedSlots)
        mEdgeKeys[std::size_t(h)] = kEmptyKey;
}

std::int32_t DelaunayTriangulator::locate(std::int32_t q, std::int32_t from)
{
    const double* p = point(q);
    std::int32_t t = from;
    {
        const Cell& c = mCells[std::size_t(t)];
        for (int i = 0; i < 4; ++i)
            if (c.v[i] == kInfinite) {
                const int* f = kFace[i];
                if (orient(point(c.v[f[0]]), point(c.v[f[1]]), point(c.v[f[2]]), p) > 0)
                    return t;
                t = c.n[i];
                break;
            }
    }
    std::int32_t previous = -1;
    for (;;) {
        const Cell& c = mCells[std::size_t(t)];
        mRandom ^= mRandom << 13;
        mRandom ^= mRandom >> 7;
        mRandom ^= mRandom << 17;
        const int first = int(mRandom & 3);
        std::int32_t next = -1;
        for (int k = 0; k < 4; ++k) {
            const int i = (first + k) & 3;
            const std::int32_t n = c.n[i];
            if (n == previous)
                continue;
            const int* f = kFace[i];
            if (orient(point(c.v[f[0]]), point(c.v[f[1]]), point(c.v[f[2]]), p) < 0) {
                next = n;
                break;
            }
        }
        if (next < 0)
            return t;
        previous = t;
        t = next;
        const Cell& n = mCells[std::size_t(t)];
        if (n.v[0] == kInfinite || n.v[1] == kInfinite || n.v[2] == kInfinite || n.v[3] == kInfinite)
            return t; // beyond a hull face
    }
}

int DelaunayTriangulator::perturbedInSphere(const std::int32_t* v, std::int32_t q) const
{
    const double *a = point(v[0]), *b = point(v[1]), *c = point(v[2]), *d = point(v[3]), *e = point(q);
    const int s = inSphere(a, b, c, d, e);
    if (s != 0)
        return s;
    // Each point's lift raised by a power of an infinitesimal, the higher
    // rank's by more: the sign is that of the first nonzero derivative of
    // the lifted determinant in decreasing rank.
    const std::int32_t ids[5] = {v[0], v[1], v[2], v[3], q};
    int byRank[5] = {0, 1, 2, 3, 4};
    std::sort(byRank, byRank + 5, [&](int x, int y) { return mRank[ids[x]] > mRank[ids[y]]; });
    for (const int k : byRank) {
        int o = 0;
        switch (k) {
        case 0: o = -orient(b, c, d, e); break;
        case 1: o = orient(a, c, d, e); break;
        case 2: o = -orient(a, b, d, e); break;
        case 3: o = orient(a, b, c, e); break;
        default: return -1; // the new point: outside
        }
        if (o != 0)
            return o;
    }
    return -1;
}

bool DelaunayTriangulator::insideCircle(const std::int32_t* face, std::int32_t s, std::int32_t q) const
{
    // q is on the plane of the hull face, s behind it: the sphere through
    // the face and s cuts the plane in the face's circumcircle.
    const double *a = point(face[0]), *b = point(face[1]), *c = point(face[2]), *d = point(s), *e = point(q);
    const int side = inSphere(a, b, c, d, e);
    if (side != 0)
        return side < 0; // orient(a, b, c, s) < 0
    // The planar lifted determinant perturbed as in perturbedInSphere, its
    // planar orientations measured against s.
    const std::int32_t ids[4] = {face[0], face[1], face[2], q};
    int byRank[4] = {0, 1, 2, 3};
    std::sort(byRank, byRank + 4, [&](int x, int y) { return mRank[ids[x]] > mRank[ids[y]]; });
    for (const int k : byRank) {
        int o = 0;
        switch (k) {
        case 0: o = orient(b, c, e, d); break;
        case 1: o = -orient(a, c, e, d); break;
        case 2: o = orient(a, b, e, d); break;
        default: return false;
        }
        if (o != 0)
            return o < 0;
    }
    return false;
}

bool DelaunayTriangulator::inConflict(std::int32_t cell, std::int32_t q) const
{
    const Cell& c = mCells[std::size_t(cell)];
    if ((c.v[0] | c.v[1] | c.v[2] | c.v[3]) >= 0) {
        const int s = inSphere(point(c.v[0]), point(c.v[1]), point(c.v[2]), point(c.v[3]), point(q));
        return s != 0 ? s > 0 : perturbedInSphere(c.v, q) > 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (c.v[i] != kInfinite)
            continue;
        const int* f = kFace[i];
        const std::int32_t face[3] = {c.v[f[0]], c.v[f[1]], c.v[f[2]]};
        const int o = orient(point(face[0]), point(face[1]), point(face[2]), point(q));
        if (o != 0)
            return o > 0;
        const std::int32_t n = c.n[i];
        return insideCircle(face, mCells[std::size_t(n)].v[mirror(cell, n)], q);
    }
    return perturbedInSphere(c.v, q) > 0;
}

void DelaunayTriangulator::insert(std::int32_t q)
{
    const std::int32_t first = locate(q, mLast);
    mStamp += 2;
    const std::uint32_t in = mStamp, out = mStamp + 1;
    mCavity.clear();
    mBoundary.clear();
    mCavity.push_back(first);
    mMark[std::size_t(first)] = in;
    for (std::size_t k = 0; k < mCavity.size(); ++k) {
        const std::int32_t c = mCavity[k];
        for (int i = 0; i < 4; ++i) {
            const std::int32_t n = mCells[std::size_t(c)].n[i];
            std::uint32_t& mark = mMark[std::size_t(n)];
            if (mark == in)
                continue;
            if (mark != out) {
                if (inConflict(n, q)) {
                    mark = in;
                    mCavity.push_back(n);
                    continue;
                }
                mark = out;
            }
            Boundary b;
            const Cell& cc = mCells[std::size_t(c)];
            std::copy(cc.v, cc.v + 4, b.v);
            b.v[i] = q;
            b.outside = n;
            b.face = std::int8_t(i);
            b.outsideFace = std::int8_t(mirror(c, n));
            mBoundary.push_back(b);
        }
    }
    for (const std::int32_t c : mCavity) {
        mCells[std::size_t(c)].v[0] = kFreed;
        mFree.push_back(c);
    }
    mCreated.clear();
    for (const Boundary& b : mBoundary) {
        const std::int32_t t = newCell();
        Cell& cell = mCells[std::size_t(t)];
        std::copy(b.v, b.v + 4, cell.v);
        cell.n[b.face] = b.outside;
        mCells[std::size_t(b.outside)].n[b.outsideFace] = t;
        mCreated.push_back(t);
    }
    glue();
    mLast = mCreated.front();
}

bool DelaunayTriangulator::run()
{
    if (mCount < 4)
        return false;
    std::vector<std::int32_t> order;
    if (!start(order))
        return false;
    for (const std::int32_t q : order)
        insert(q);
    return true;
}

std::int64_t DelaunayTriangulator::finiteCount() const
{
    std::int64_t count = 0;
    for (const Cell& c : mCells)
        if (c.v[0] >= 0 && c.v[1] >= 0 && c.v[2] >= 0 && c.v[3] >= 0)
            ++count;
    return count;
}

std::vector<std::int32_t> DelaunayTriangulator::finiteTetrahedra() const
{
    std::vector<std::int32_t> result;
    result.reserve(std::size_t(4 * finiteCount()));
    for (const Cell& c : mCells)
        if (c.v[0] >= 0 && c.v[1] >= 0 && c.v[2] >= 0 && c.v[3] >= 0)
            result.insert(result.end(), c.v, c.v + 4);
    return result;
}

} // namespace VeskQuillon
