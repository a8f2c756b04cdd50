// The removal of pinched fans from the dense mesh: where the triangles at a
// vertex fall into several fans (groups joined through the edges at that
// vertex), all fans but one go. The fan kept is the largest whose removal
// of the others leaves every piece of the surface in one piece.
#include "VeskBramor/StereoMesh.h"

#include <algorithm>
#include <numeric>

namespace VeskBramor {

namespace {

using TriangleFlags = std::vector<std::uint8_t>;

// Lists in one array: the entries of item i are entries[start[i] .. start[i + 1]).
struct IndexLists {
    std::vector<std::uint32_t> start, entries;
    std::size_t size(std::size_t i) const { return start[i + 1] - start[i]; }
    const std::uint32_t* begin(std::size_t i) const { return entries.data() + start[i]; }
    const std::uint32_t* end(std::size_t i) const { return entries.data() + start[i + 1]; }
};

// Counts per item to list starts, the fill positions left at each start.
std::vector<std::uint32_t> startsFromCounts(IndexLists& lists)
{
    for (std::size_t i = 0; i + 1 < lists.start.size(); ++i)
        lists.start[i + 1] += lists.start[i];
    lists.entries.resize(lists.start.back());
    return std::vector<std::uint32_t>(lists.start.begin(), lists.start.end() - 1);
}

// The triangles at each vertex, in triangle order, of those not removed.
IndexLists trianglesAtVertices(const StereoMesh::IndexVector& t, std::size_t vertices, const TriangleFlags& removed)
{
    const std::size_t T = std::size_t(t.size() / 3);
    IndexLists at;
    at.start.assign(vertices + 1, 0);
    for (std::size_t i = 0; i < T; ++i)
        if (!removed[i])
            for (int k = 0; k < 3; ++k)
                ++at.start[t(Eigen::Index(3 * i + k)) + 1];
    std::vector<std::uint32_t> fill = startsFromCounts(at);
    for (std::size_t i = 0; i < T; ++i)
        if (!removed[i])
            for (int k = 0; k < 3; ++k)
                at.entries[fill[t(Eigen::Index(3 * i + k))]++] = std::uint32_t(i);
    return at;
}

// The triangles that share an edge with each triangle, of those not removed.
IndexLists edgeNeighbours(const StereoMesh::IndexVector& t, const TriangleFlags& removed)
{
    struct Edge {
        std::uint32_t low, high, triangle;
        bool operator<(const Edge& o) const
        {
            return low != o.low ? low < o.low : high != o.high ? high < o.high : triangle < o.triangle;
        }
    };
    const std::size_t T = std::size_t(t.size() / 3);
    std::vector<Edge> edges;
    for (std::size_t i = 0; i < T; ++i)
        if (!removed[i])
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t a = t(Eigen::Index(3 * i + k)), b = t(Eigen::Index(3 * i + (k + 1) % 3));
                edges.push_back({std::min(a, b), std::max(a, b), std::uint32_t(i)});
            }
    std::sort(edges.begin(), edges.end());
    // Each run of one edge: its triangles are each other's neighbours.
    const auto forEachPair = [&](auto&& use) {
        for (std::size_t b = 0, e; b < edges.size(); b = e) {
            for (e = b + 1; e < edges.size() && edges[e].low == edges[b].low && edges[e].high == edges[b].high;)
                ++e;
            for (std::size_t x = b; x < e; ++x)
                for (std::size_t y = b; y < e; ++y)
                    if (x != y)
                        use(edges[x].triangle, edges[y].triangle);
        }
    };
    IndexLists next;
    next.start.assign(T + 1, 0);
    forEachPair([&](std::uint32_t a, std::uint32_t) { ++next.start[a + 1]; });
    std::vector<std::uint32_t> fill = startsFromCounts(next);
    forEachPair([&](std::uint32_t a, std::uint32_t b) { next.entries[fill[a]++] = b; });
    return next;
}

// The fans at vertex v: for each of its triangles (the list `around`, removed
// ones skipped) the fan it belongs to, numbered 0.. in the order of their
// lowest triangle; triangles removed get -1.
std::vector<int> fansAt(const StereoMesh::IndexVector& t, std::uint32_t v, const std::uint32_t* around, std::size_t n,
                        const TriangleFlags& removed)
{
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    const auto root = [&](std::size_t a) {
        while (parent[a] != a)
            a = parent[a] = parent[parent[a]];
        return a;
    };
    const auto corners = [&](std::size_t a, std::uint32_t out[2]) {
        int m = 0;
        for (int k = 0; k < 3; ++k)
            if (t(Eigen::Index(3 * around[a] + k)) != v && m < 2)
                out[m++] = t(Eigen::Index(3 * around[a] + k));
    };
    for (std::size_t a = 0; a < n; ++a) {
        if (removed[around[a]])
            continue;
        std::uint32_t ca[2];
        corners(a, ca);
        for (std::size_t b = a + 1; b < n; ++b) {
            if (removed[around[b]])
                continue;
            std::uint32_t cb[2];
            corners(b, cb);
            if (ca[0] == cb[0] || ca[0] == cb[1] || ca[1] == cb[0] || ca[1] == cb[1])
                parent[root(a)] = root(b);
        }
    }
    std::vector<int> fan(n, -1), number(n, -1);
    int fans = 0;
    for (std::size_t a = 0; a < n; ++a)
        if (!removed[around[a]]) {
            int& id = number[root(a)];
            if (id < 0)
                id = fans++;
            fan[a] = id;
        }
    return fan;
}

// Whether removing a connected group of triangles leaves its neighbours
// joined to each other through the rest: a search from each neighbour at
// once, in turns, until all have met or one has run out of triangles to
// reach; so the work is bounded by what lies near the group or by the
// smaller piece it would cut off.
class JoinCheck {
public:
    JoinCheck(const IndexLists& neighbours, const TriangleFlags& removed)
        : mNeighbours(neighbours), mRemoved(removed), mSeen(removed.size(), 0), mOwner(removed.size(), 0)
    {
    }

    // `group` is already marked removed.
    bool staysJoined(const std::vector<std::uint32_t>& group)
    {
        ++mStamp;
        std::vector<std::vector<std::uint32_t>> queues;
        for (const std::uint32_t g : group)
            for (const std::uint32_t* b = mNeighbours.begin(g); b != mNeighbours.end(g); ++b)
                if (!mRemoved[*b] && mSeen[*b] != mStamp) {
                    mSeen[*b] = mStamp;
                    mOwner[*b] = std::uint32_t(queues.size());
                    queues.push_back({*b});
                }
        if (queues.size() <= 1)
            return true;
        return searchUntilJoined(queues);
    }

private:
    bool searchUntilJoined(std::vector<std::vector<std::uint32_t>>& queues)
    {
        const std::size_t sources = queues.size();
        std::vector<std::size_t> parent(sources), head(sources, 0), open(sources, 1);
        std::iota(parent.begin(), parent.end(), std::size_t(0));
        const auto root = [&](std::size_t a) {
            while (parent[a] != a)
                a = parent[a] = parent[parent[a]];
            return a;
        };
        std::size_t sets = sources;
        for (;;)
            for (std::size_t s = 0; s < sources; ++s) {
                if (head[s] == queues[s].size())
                    continue;
                const std::uint32_t a = queues[s][head[s]++];
                for (const std::uint32_t* b = mNeighbours.begin(a); b != mNeighbours.end(a); ++b) {
                    if (mRemoved[*b])
                        continue;
                    if (mSeen[*b] != mStamp) {
                        mSeen[*b] = mStamp;
                        mOwner[*b] = std::uint32_t(s);
                        queues[s].push_back(*b);
                        continue;
                    }
                    const std::size_t x = root(s), y = root(mOwner[*b]);
                    if (x != y) {
                        parent[y] = x;
                        open[x] += open[y];
                        if (--sets == 1)
                            return true;
                    }
                }
                // A piece whose searches all ran out is cut off from the others.
                if (head[s] == queues[s].size() && --open[root(s)] == 0)
                    return false;
            }
    }

    const IndexLists& mNeighbours;
    const TriangleFlags& mRemoved;
    std::vector<std::uint32_t> mSeen, mOwner;
    std::uint32_t mStamp = 0;
};

// Removes all fans at v but one (marks their triangles removed): the
// largest (the one of the lowest triangle on a tie) whose removal of the
// others, one after the other, leaves the neighbours of each joined; the
// largest when every choice cuts a piece off. False when v has one fan.
bool keepOneFan(const StereoMesh::IndexVector& t, std::uint32_t v, const IndexLists& at, TriangleFlags& removed, JoinCheck& check)
{
    const std::uint32_t* around = at.begin(v);
    const std::size_t n = at.size(v);
    const std::vector<int> fan = fansAt(t, v, around, n, removed);
    const int fans = n == 0 ? 0 : *std::max_element(fan.begin(), fan.end()) + 1;
    if (fans < 2)
        return false;
    std::vector<std::vector<std::uint32_t>> members(static_cast<std::size_t>(fans));
    for (std::size_t a = 0; a < n; ++a)
        if (fan[a] >= 0)
            members[std::size_t(fan[a])].push_back(around[a]);
    std::vector<std::size_t> order(static_cast<std::size_t>(fans));
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });
    const auto mark = [&](std::size_t kept, std::uint8_t value) {
        for (std::size_t f = 0; f < members.size(); ++f)
            if (f != kept)
                for (const std::uint32_t i : members[f])
                    removed[i] = value;
    };
    for (const std::size_t kept : order) {
        bool joined = true;
        for (std::size_t f = 0; f < members.size() && joined; ++f) {
            if (f == kept)
                continue;
            for (const std::uint32_t i : members[f])
                removed[i] = 1;
            joined = check.staysJoined(members[f]);
        }
        mark(kept, 0);
        if (joined) {
            mark(kept, 1);
            return true;
        }
    }
    mark(order.front(), 1);
    return true;
}

} // namespace

std::uint32_t StereoMesh::removePinchedFans()
{
    const Eigen::Index n = mVertices.cols(), T = mTriangles.size() / 3;
    TriangleFlags removed(static_cast<std::size_t>(T), 0);
    // Removing a fan can pinch a vertex of its own; each round removes at
    // least one triangle.
    for (bool any = true; any;) {
        any = false;
        const IndexLists at = trianglesAtVertices(mTriangles, static_cast<std::size_t>(n), removed);
        const IndexLists neighbours = edgeNeighbours(mTriangles, removed);
        JoinCheck check(neighbours, removed);
        for (std::uint32_t v = 0; v < static_cast<std::uint32_t>(n); ++v)
            if (at.size(v) >= 2 && keepOneFan(mTriangles, v, at, removed, check))
                any = true;
    }
    // The corners of the removed triangles that no kept one uses go; other
    // vertices stay as they were.
    TriangleFlags orphaned(static_cast<std::size_t>(n), 0);
    std::uint32_t count = 0;
    for (Eigen::Index i = 0; i < T; ++i)
        if (removed[static_cast<std::size_t>(i)]) {
            ++count;
            for (int k = 0; k < 3; ++k)
                orphaned[mTriangles(3 * i + k)] = 1;
        }
    if (count == 0)
        return 0;
    Eigen::Index w = 0;
    for (Eigen::Index i = 0; i < T; ++i)
        if (!removed[static_cast<std::size_t>(i)])
            for (int k = 0; k < 3; ++k)
                mTriangles(w++) = mTriangles(3 * i + k);
    mTriangles.conservativeResize(w);
    for (Eigen::Index i = 0; i < w; ++i)
        orphaned[mTriangles(i)] = 0;
    removeVertices(orphaned);
    return count;
}

} // namespace VeskBramor
