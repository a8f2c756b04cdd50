#include "edge-preserving-meshing/DelaunayTriangulator.h"

#include "edge-preserving-meshing/ExactPredicates.h"

#include <algorithm>
#include <array>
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

// The positions of the points ids in decreasing rank: the order in which
// the symbolic perturbation's terms decide.
template <std::size_t N>
std::array<int, N> byDecreasingRank(const std::int32_t* rank, const std::int32_t (&ids)[N])
{
    std::array<int, N> order;
    for (std::size_t k = 0; k < N; ++k)
        order[k] = int(k);
    std::sort(order.begin(), order.end(), [&](int x, int y) { return rank[ids[x]] > rank[ids[y]]; });
    return order;
}


// A boundary face of the cavity: the new cell's vertices (the cavity
// cell's with the point in place of the one opposite the face), the cell
// outside and its face.
struct Boundary {
    std::int32_t v[4];
    std::int32_t outside;
    std::int8_t face;
    std::int8_t outsideFace;
};

struct GlueSlot {
    std::uint32_t stamp = 0;
    std::int32_t face = 0;
};

constexpr std::int32_t kGlueTable = 64;

// Cells a thread takes at a time for its new cells.
constexpr std::int64_t kChunk = 4096;

} // namespace

// What one thread keeps: its marks, locks, spare cells and the scratch of
// one insertion.
struct DelaunayTriangulator::Worker {
    std::int32_t id = 0; // the lock owner's number; 0 takes no locks
    std::vector<std::uint32_t> mark;
    std::uint32_t stamp = 0;
    std::uint64_t random = 0x9e3779b97f4a7c15ull;
    std::int32_t last = 0;
    std::vector<std::int32_t> free;
    std::vector<std::int32_t> locked;
    std::vector<std::int32_t> spare;
    std::vector<std::int32_t> held;
    std::int64_t chunkNext = 0, chunkEnd = 0; // the thread's own stretch of new cells
    std::vector<std::int32_t> cavity;
    std::vector<Boundary> boundary;
    std::vector<std::int32_t> created;
    std::vector<std::int32_t> retry;
    // Small numbers of the boundary's vertices (the infinite one first).
    std::uint32_t glueStamp = 0;
    std::vector<std::uint32_t> localStamp;
    std::vector<std::int32_t> local;
    std::vector<GlueSlot> glueTable;
    std::vector<std::uint64_t> edgeKeys;
    std::vector<std::int32_t> edgeSlots;
    std::vector<std::int32_t> usedSlots;

    Worker(std::int32_t number, std::int32_t points)
        : id(number), random(0x9e3779b97f4a7c15ull * std::uint64_t(number + 1)),
          localStamp(std::size_t(points) + 1, 0), local(std::size_t(points) + 1, 0),
          glueTable(std::size_t(kGlueTable * kGlueTable))
    {
    }

    std::uint64_t next()
    {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return random;
    }
};

DelaunayTriangulator::DelaunayTriangulator(const double* xyz, const std::int32_t* rank, std::int32_t count)
    : mXyz(xyz), mRank(rank), mCount(count)
{
    mWorkers.push_back(std::make_unique<Worker>(0, count));
}

DelaunayTriangulator::~DelaunayTriangulator() = default;

void DelaunayTriangulator::ensureCapacity(std::size_t cells)
{
    if (cells <= mCapacity)
        return;
    const std::size_t capacity = std::max(cells, 2 * mCapacity);
    std::unique_ptr<Cell[]> grown(new Cell[capacity]);
    std::unique_ptr<std::atomic<std::int32_t>[]> owners(new std::atomic<std::int32_t>[capacity]);
    const std::size_t used = std::size_t(mUsed.load());
    std::copy(mCells.get(), mCells.get() + used, grown.get());
    for (std::size_t c = used; c < capacity; ++c)
        grown[c].v[0] = kFreed;
    for (std::size_t c = 0; c < capacity; ++c)
        owners[c].store(0, std::memory_order_relaxed);
    mCells = std::move(grown);
    mOwner = std::move(owners);
    mCapacity = capacity;
    mWorkers[0]->mark.resize(capacity, 0);
}

bool DelaunayTriangulator::acquire(Worker& w, std::int32_t cell) const
{
    if (w.id == 0)
        return true;
    std::int32_t expected = 0;
    if (mOwner[std::size_t(cell)].compare_exchange_strong(expected, w.id, std::memory_order_acquire)) {
        w.locked.push_back(cell);
        return true;
    }
    return expected == w.id;
}

void DelaunayTriangulator::release(Worker& w) const
{
    for (const std::int32_t c : w.locked)
        mOwner[std::size_t(c)].store(0, std::memory_order_release);
    w.locked.clear();
}

bool DelaunayTriangulator::newCells(Worker& w, std::size_t count)
{
    // Spare cells of the thread's own first, then new ones at the end.
    w.spare.clear();
    w.held.clear();
    while (w.spare.size() < count && !w.free.empty()) {
        const std::int32_t c = w.free.back();
        w.free.pop_back();
        // One held by a stale walk elsewhere waits for a later insertion.
        (acquire(w, c) ? w.spare : w.held).push_back(c);
    }
    w.free.insert(w.free.end(), w.held.begin(), w.held.end());
    const std::size_t more = count - w.spare.size();
    if (more == 0)
        return true;
    if (w.id == 0) {
        ensureCapacity(std::size_t(mUsed.load()) + more);
        const std::int64_t first = mUsed.fetch_add(std::int64_t(more));
        for (std::size_t k = 0; k < more; ++k)
            w.spare.push_back(std::int32_t(first + std::int64_t(k)));
        return true;
    }
    // New cells come from a stretch of the thread's own, so that threads
    // do not write to one cache line.
    for (std::size_t k = 0; k < more; ++k) {
        if (w.chunkNext == w.chunkEnd) {
            const std::int64_t first = mUsed.fetch_add(kChunk);
            if (std::size_t(first + kChunk) > mCapacity) {
                mFull = true;
                return false;
            }
            w.chunkNext = first;
            w.chunkEnd = first + kChunk;
        }
        const std::int32_t c = std::int32_t(w.chunkNext++);
        mOwner[std::size_t(c)].store(w.id, std::memory_order_relaxed);
        w.locked.push_back(c);
        w.spare.push_back(c);
    }
    return true;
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

    Worker& w = *mWorkers[0];
    mUsed = 0;
    // About 6.5 cells a point, and a stretch for each thread.
    ensureCapacity(std::size_t(mCount) * 15 / 2 + std::size_t(kChunk) * 16);
    mUsed = 5;
    Cell& r = mCells[0];
    r.v[0] = 0;
    r.v[1] = 1;
    r.v[2] = third;
    r.v[3] = fourth;
    if (orient(point(0), point(1), point(third), point(fourth)) < 0)
        std::swap(r.v[2], r.v[3]);
    w.created.clear();
    w.boundary.clear();
    for (int i = 0; i < 4; ++i) {
        const std::int32_t c = i + 1;
        Cell& h = mCells[std::size_t(c)];
        h.v[0] = r.v[kFace[i][0]];
        h.v[1] = r.v[kFace[i][2]];
        h.v[2] = r.v[kFace[i][1]];
        h.v[3] = kInfinite;
        h.n[3] = 0;
        r.n[i] = c;
        w.created.push_back(c);
        Boundary b;
        std::copy(h.v, h.v + 4, b.v);
        b.face = 3;
        w.boundary.push_back(b);
    }
    glue(w);
    w.last = 0;
    return true;
}

void DelaunayTriangulator::glue(Worker& w)
{
    // The new cells' faces through the new vertex meet in pairs, one pair
    // per edge of the cavity's boundary. The boundary's vertices get small
    // numbers, and a table of their pairs holds the first face of each.
    ++w.glueStamp;
    std::int32_t vertices = 0;
    bool small = true;
    for (std::size_t k = 0; k < w.created.size() && small; ++k) {
        const Boundary& b = w.boundary[k];
        for (int j = 0; j < 4; ++j) {
            if (j == b.face)
                continue;
            const std::size_t v = std::size_t(b.v[j] + 1);
            if (w.localStamp[v] != w.glueStamp) {
                w.localStamp[v] = w.glueStamp;
                w.local[v] = vertices++;
            }
        }
        small = vertices <= kGlueTable;
    }
    if (!small) {
        glueLarge(w);
        return;
    }
    for (std::size_t k = 0; k < w.created.size(); ++k) {
        const std::int32_t c = w.created[k];
        const Boundary& b = w.boundary[k];
        for (int i = 0; i < 4; ++i) {
            if (i == b.face)
                continue;
            const int* e = kEdge[b.face][i];
            std::int32_t x = w.local[std::size_t(b.v[e[0]] + 1)], y = w.local[std::size_t(b.v[e[1]] + 1)];
            if (x > y)
                std::swap(x, y);
            GlueSlot& slot = w.glueTable[std::size_t(x * kGlueTable + y)];
            if (slot.stamp == w.glueStamp) {
                mCells[std::size_t(c)].n[i] = slot.face >> 2;
                mCells[std::size_t(slot.face >> 2)].n[slot.face & 3] = c;
            } else {
                slot.stamp = w.glueStamp;
                slot.face = c << 2 | i;
            }
        }
    }
}

// A cavity with many boundary vertices: the faces meet through a hash table
// of their edges.
void DelaunayTriangulator::glueLarge(Worker& w)
{
    std::size_t size = 64;
    while (size < 4 * w.created.size())
        size *= 2;
    if (w.edgeKeys.size() < size) {
        w.edgeKeys.assign(size, kEmptyKey);
        w.edgeSlots.resize(size);
    }
    const std::size_t mask = size - 1;
    w.usedSlots.clear();
    for (std::size_t k = 0; k < w.created.size(); ++k) {
        const std::int32_t c = w.created[k];
        const Boundary& b = w.boundary[k];
        for (int i = 0; i < 4; ++i) {
            if (i == b.face)
                continue;
            const int* e = kEdge[b.face][i];
            const std::uint64_t key = edgeKey(b.v[e[0]], b.v[e[1]]);
            std::size_t h = std::size_t((key * 0x9e3779b97f4a7c15ull) >> 40) & mask;
            while (w.edgeKeys[h] != kEmptyKey && w.edgeKeys[h] != key)
                h = (h + 1) & mask;
            if (w.edgeKeys[h] == key) {
                const std::int32_t other = w.edgeSlots[h];
                mCells[std::size_t(c)].n[i] = other >> 2;
                mCells[std::size_t(other >> 2)].n[other & 3] = c;
                w.edgeKeys[h] = kEmptyKey - 1; // matched: a tombstone keeps the probes going
            } else {
                w.edgeKeys[h] = key;
                w.edgeSlots[h] = c << 2 | i;
                w.usedSlots.push_back(std::int32_t(h));
            }
        }
    }
    for (const std::int32_t h : w.usedSlots)
        w.edgeKeys[std::size_t(h)] = kEmptyKey;
}

std::int32_t DelaunayTriangulator::locate(Worker& w, std::int32_t q)
{
    const double* p = point(q);
    std::int32_t t = w.last;
    if (!acquire(w, t))
        return -1;
    if (mCells[std::size_t(t)].v[0] == kFreed) {
        // The last new cell went into another thread's cavity: start from
        // any live one.
        t = -1;
        const std::uint64_t used = std::uint64_t(mUsed.load());
        // One thread alone goes on until it finds one; several give up
        // and leave the point for later.
        for (int attempt = 0; (w.id == 0 || attempt < 64) && t < 0; ++attempt) {
            const std::int32_t c = std::int32_t(w.next() % std::min<std::uint64_t>(used, mCapacity));
            if (acquire(w, c) && mCells[std::size_t(c)].v[0] != kFreed)
                t = c;
        }
        if (t < 0)
            return -1;
    }
    {
        const Cell& c = mCells[std::size_t(t)];
        for (int i = 0; i < 4; ++i)
            if (c.v[i] == kInfinite) {
                const int* f = kFace[i];
                if (orient(point(c.v[f[0]]), point(c.v[f[1]]), point(c.v[f[2]]), p) > 0)
                    return t;
                t = c.n[i];
                if (!acquire(w, t))
                    return -1;
                break;
            }
    }
    std::int32_t previous = -1;
    for (;;) {
        const Cell& c = mCells[std::size_t(t)];
        const int first = int(w.next() & 3);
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
        if (!acquire(w, next))
            return -1;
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
    for (const int k : byDecreasingRank(mRank, ids)) {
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
    for (const int k : byDecreasingRank(mRank, ids)) {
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

bool DelaunayTriangulator::inConflict(Worker& w, std::int32_t cell, std::int32_t q, bool& locked)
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
        if (!acquire(w, n)) {
            locked = false;
            return false;
        }
        return insideCircle(face, mCells[std::size_t(n)].v[mirror(cell, n)], q);
    }
    return false;
}

bool DelaunayTriangulator::insert(Worker& w, std::int32_t q)
{
    const std::int32_t first = locate(w, q);
    if (first < 0) {
        release(w);
        return false;
    }
    w.stamp += 2;
    const std::uint32_t in = w.stamp, out = w.stamp + 1;
    w.cavity.clear();
    w.boundary.clear();
    w.cavity.push_back(first);
    w.mark[std::size_t(first)] = in;
    for (std::size_t k = 0; k < w.cavity.size(); ++k) {
        const std::int32_t c = w.cavity[k];
        // The four neighbours and their marks are fetched at once.
        for (int i = 0; i < 4; ++i) {
            const std::size_t n = std::size_t(mCells[std::size_t(c)].n[i]);
            __builtin_prefetch(&mCells[n]);
            __builtin_prefetch(&w.mark[n]);
        }
        for (int i = 0; i < 4; ++i) {
            const std::int32_t n = mCells[std::size_t(c)].n[i];
            std::uint32_t& mark = w.mark[std::size_t(n)];
            if (mark == in)
                continue;
            if (mark != out) {
                bool locked = acquire(w, n);
                const bool conflict = locked && inConflict(w, n, q, locked);
                if (!locked) {
                    release(w);
                    return false;
                }
                if (conflict) {
                    mark = in;
                    w.cavity.push_back(n);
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
            w.boundary.push_back(b);
        }
    }
    const std::size_t needed = w.boundary.size(), freed = w.cavity.size();
    if (!newCells(w, needed > freed ? needed - freed : 0)) {
        release(w);
        return false;
    }
    for (const std::int32_t c : w.cavity) {
        mCells[std::size_t(c)].v[0] = kFreed;
        w.spare.push_back(c);
    }
    w.created.clear();
    for (const Boundary& b : w.boundary) {
        const std::int32_t t = w.spare.back();
        w.spare.pop_back();
        Cell& cell = mCells[std::size_t(t)];
        std::copy(b.v, b.v + 4, cell.v);
        cell.n[b.face] = b.outside;
        mCells[std::size_t(b.outside)].n[b.outsideFace] = t;
        w.created.push_back(t);
    }
    w.free.insert(w.free.end(), w.spare.begin(), w.spare.end());
    w.spare.clear();
    glue(w);
    w.last = w.created.front();
    release(w);
    return true;
}

void DelaunayTriangulator::insertShared(const std::int32_t* points, std::int32_t count, int threads,
                                        std::vector<std::int32_t>& retry)
{
    // Room for every new cell, so that no thread has to grow the arrays.
    ensureCapacity(std::size_t(mUsed.load()) + 7 * std::size_t(count) + std::size_t(kChunk) * std::size_t(threads));
    mFull = false;
    // Each thread starts from the cell of its stretch's first point, found
    // here: from a common cell the threads would meet each other's locks.
    Worker& sequential = *mWorkers[0];
    std::vector<std::int32_t> starts(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
        starts[std::size_t(t)] = locate(sequential, points[std::int64_t(count) * t / threads]);
    if (int(mWorkers.size()) <= threads)
        mWorkers.resize(std::size_t(threads) + 1);
#pragma omp parallel for num_threads(threads) schedule(static, 1)
    for (int t = 0; t < threads; ++t) {
        // Each thread makes and clears its own scratch, so that the pages
        // are touched in parallel.
        std::unique_ptr<Worker>& own = mWorkers[std::size_t(t + 1)];
        if (!own)
            own = std::make_unique<Worker>(std::int32_t(t + 1), mCount);
        Worker& w = *own;
        w.mark.resize(mCapacity, 0);
        w.retry.clear();
        w.last = starts[std::size_t(t)];
        const std::int64_t begin = std::int64_t(count) * t / threads, end = std::int64_t(count) * (t + 1) / threads;
        for (std::int64_t k = begin; k < end; ++k)
            if (mFull.load(std::memory_order_relaxed) || !insert(w, points[k]))
                w.retry.push_back(points[k]);
    }
    if (std::size_t(mUsed.load()) > mCapacity)
        mUsed = std::int64_t(mCapacity);
    for (int t = 1; t <= threads; ++t) {
        const Worker& w = *mWorkers[std::size_t(t)];
        retry.insert(retry.end(), w.retry.begin(), w.retry.end());
    }
    // The sequential insertions go on from a cell that is surely live.
    mWorkers[0]->last = mWorkers[1]->last;
}

bool DelaunayTriangulator::run(int threads, const std::vector<std::int32_t>& batches, std::int32_t pointsPerThread)
{
    if (mCount < 4)
        return false;
    std::vector<std::int32_t> order;
    if (!start(order))
        return false;
    Worker& sequential = *mWorkers[0];
    std::vector<std::int32_t> retry;
    std::size_t k = 0;
    while (k < order.size()) {
        // The batch of order[k]: up to the next start past it.
        const auto next = std::upper_bound(batches.begin(), batches.end(), order[k]);
        const std::int32_t limit = next == batches.end() ? mCount : *next;
        std::size_t end = k;
        while (end < order.size() && order[end] < limit)
            ++end;
        const std::int32_t size = std::int32_t(end - k);
        if (threads > 1 && std::int64_t(size) >= std::int64_t(pointsPerThread) * threads) {
            retry.clear();
            insertShared(order.data() + k, size, threads, retry);
            for (const std::int32_t q : retry)
                insert(sequential, q);
        } else {
            for (std::size_t i = k; i < end; ++i)
                insert(sequential, order[i]);
        }
        k = end;
    }
    return true;
}

std::int64_t DelaunayTriangulator::finiteCount() const
{
    std::int64_t count = 0;
    const std::int64_t used = mUsed.load();
    for (std::int64_t i = 0; i < used; ++i) {
        const Cell& c = mCells[std::size_t(i)];
        if (c.v[0] >= 0 && c.v[1] >= 0 && c.v[2] >= 0 && c.v[3] >= 0)
            ++count;
    }
    return count;
}

std::vector<std::int32_t> DelaunayTriangulator::finiteTetrahedra() const
{
    std::vector<std::int32_t> result;
    result.reserve(std::size_t(4 * finiteCount()));
    const std::int64_t used = mUsed.load();
    for (std::int64_t i = 0; i < used; ++i) {
        const Cell& c = mCells[std::size_t(i)];
        if (c.v[0] >= 0 && c.v[1] >= 0 && c.v[2] >= 0 && c.v[3] >= 0)
            result.insert(result.end(), c.v, c.v + 4);
    }
    return result;
}

} // namespace VeskQuillon
