/*
 * Rewrites an indexed triangle list so that its edges balance and its volume can be summed. of()
 * drops unusable triangles, then runs orientPatches, closeHoles and turnPartsOutwards over the
 * same triangle and point vectors. That order matters: the hole search counts edge directions, so
 * neighbours must already agree, and the volumes need the fans in place. Input triangles keep
 * their positions and fans are appended behind them, which lets of() count turned triangles by
 * comparing position by position.
 */
#include "VeskBramor/ClosedSurfaceRepair.h"
#include "VeskBramor/ClosedSurfaceCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include <Eigen/Geometry>

namespace VeskBramor {

namespace {

using Triangle = std::array<std::uint32_t, 3>;

// A triangle's side (its corners `slot` and the next one), filed under its
// ends in ascending order; reversed when it runs from the larger end.
struct Side {
    std::uint64_t key;
    std::uint32_t triangle;
    std::uint8_t slot;
    bool reversed;
};

// Sorting puts all sides of one edge next to each other, so callers find an edge's triangles by
// scanning a run of equal keys. Corners {7, 2, 9} file slot 0 under (2 << 32) | 7 with reversed
// set, because it runs from 7 to 2.
std::vector<Side> sortedSides(const std::vector<Triangle>& triangles)
{
    std::vector<Side> sides;
    sides.reserve(3 * triangles.size());
    for (std::size_t k = 0; k < triangles.size(); ++k)
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t u = triangles[k][j], v = triangles[k][(j + 1) % 3];
            sides.push_back(
                {(std::uint64_t(std::min(u, v)) << 32) | std::max(u, v), std::uint32_t(k), std::uint8_t(j), u > v});
        }
    std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
        return a.key != b.key ? a.key < b.key : a.triangle < b.triangle;
    });
    return sides;
}

// Turns the triangles of each patch joined by edges of exactly two
// triangles so that each such edge runs once each way, from the patch's
// first triangle (a patch that cannot be oriented keeps what it gets).
void orientPatches(std::vector<Triangle>& triangles)
{
    const std::vector<Side> sides = sortedSides(triangles);
    // Each triangle's neighbour across each of its sides when that edge
    // has two triangles (none: kNone), and whether the two run along it
    // the same way.
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> next(3 * triangles.size(), kNone);
    std::vector<bool> same(3 * triangles.size(), false);
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i;
        while (j < sides.size() && sides[j].key == sides[i].key)
            ++j;
        // An edge of three or more triangles offers no single partner, so it links nothing and
        // patches end there.
        if (j - i == 2 && sides[i].triangle != sides[i + 1].triangle) {
            const Side& a = sides[i];
            const Side& b = sides[i + 1];
            const std::size_t at = 3 * std::size_t(a.triangle) + a.slot, bt = 3 * std::size_t(b.triangle) + b.slot;
            next[at] = b.triangle;
            next[bt] = a.triangle;
            same[at] = same[bt] = a.reversed == b.reversed;
        }
        i = j;
    }
    // -1 is not reached yet, 0 keeps the corner order, 1 swaps it.
    std::vector<std::int8_t> turn(triangles.size(), -1);
    std::vector<std::uint32_t> queue;
    for (std::size_t seed = 0; seed < triangles.size(); ++seed) {
        if (turn[seed] >= 0)
            continue;
        turn[seed] = 0;
        queue.assign(1, std::uint32_t(seed));
        while (!queue.empty()) {
            const std::uint32_t k = queue.back();
            queue.pop_back();
            for (std::size_t e = 3 * std::size_t(k); e < 3 * std::size_t(k) + 3; ++e) {
                const std::uint32_t other = next[e];
                if (other != kNone && turn[other] < 0) {
                    // Sharing a direction means exactly one of the two has to turn. From a
                    // triangle that turns (1), a neighbour running the same way gets 1 ^ 1 = 0 and
                    // stays. The first visit decides, so a one-sided strip ends the walk too.
                    turn[other] = std::int8_t(turn[k] ^ (same[e] ? 1 : 0));
                    queue.push_back(other);
                }
            }
        }
    }
    // Swapping two corners reverses all three sides. It waits until the walk is over because next
    // and same are indexed by the slots of the old corner order.
    for (std::size_t k = 0; k < triangles.size(); ++k)
        if (turn[k] == 1)
            std::swap(triangles[k][1], triangles[k][2]);
}

// The directed edges that run more often one way than the other, as many
// times as they run over, into loops (each vertex has as many leaving as
// arriving), each closed by a fan from its centre; returns the count.
std::int64_t closeHoles(std::vector<Triangle>& triangles, std::vector<Eigen::Vector3d>& points)
{
    const std::vector<Side> sides = sortedSides(triangles);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> open;
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i;
        // Three triangles running 3 to 8 and one running 8 to 3 give net 2, so (3, 8) is opened
        // twice. A balanced edge gives 0 and is no hole, however many triangles it has.
        std::int64_t net = 0;
        for (; j < sides.size() && sides[j].key == sides[i].key; ++j)
            net += sides[j].reversed ? -1 : 1;
        const std::uint32_t low = std::uint32_t(sides[i].key >> 32), high = std::uint32_t(sides[i].key);
        for (std::int64_t m = 0; m < std::abs(net); ++m)
            open.push_back(net > 0 ? std::make_pair(low, high) : std::make_pair(high, low));
        i = j;
    }
    // Groups the edges by the vertex they leave, so that cursor and end can bracket each vertex's
    // range.
    std::sort(open.begin(), open.end());
    // Each vertex's first edge not yet walked.
    std::vector<std::size_t> cursor(points.size(), open.size()), end(points.size(), open.size());
    // Going backwards leaves the lowest index of each group in cursor. Vertices without open edges
    // keep cursor equal to end.
    for (std::size_t e = open.size(); e-- > 0;)
        cursor[open[e].first] = e;
    for (std::size_t e = 0; e < open.size(); ++e)
        end[open[e].first] = e + 1;
    // Hands out each edge once, and open.size() when the vertex has none left.
    const auto take = [&](std::uint32_t from) -> std::size_t {
        std::size_t& c = cursor[from];
        return c < end[from] ? c++ : open.size();
    };
    std::int64_t holes = 0;
    std::vector<std::uint32_t> loop;
    // points grows inside this loop. The appended centres have cursor and end 0, so they start no
    // walk and keep both arrays as long as points.
    for (std::uint32_t start = 0; start < points.size(); ++start) {
        while (cursor[start] < end[start]) {
            loop.assign(1, start);
            std::uint32_t at = open[take(start)].second;
            while (at != start) {
                const std::size_t e = take(at);
                if (e == open.size())
                    break;
                loop.push_back(at);
                at = open[e].second;
            }
            if (at != start || loop.size() < 3)
                continue;
            Eigen::Vector3d centre = Eigen::Vector3d::Zero();
            for (std::uint32_t v : loop)
                centre += points[v];
            const std::uint32_t c = std::uint32_t(points.size());
            points.push_back(centre / double(loop.size()));
            cursor.push_back(0);
            end.push_back(0);
            // Each fan triangle runs its hole edge backwards to cancel the surplus. Loop {4, 7, 9}
            // with centre 12 gives {7, 4, 12}, {9, 7, 12} and {4, 9, 12}; the spokes cancel too,
            // such as 4 to 12 against 12 to 4.
            for (std::size_t i = 0; i < loop.size(); ++i)
                triangles.push_back({loop[(i + 1) % loop.size()], loop[i], c});
            ++holes;
        }
    }
    return holes;
}

// Finds the representative of v's part and shortens the path on the way by linking vertices to
// their grandparents, so even a lookup writes to parent.
std::uint32_t root(std::vector<std::uint32_t>& parent, std::uint32_t v)
{
    while (parent[v] != v)
        v = parent[v] = parent[parent[v]];
    return v;
}

// Turns each part (triangles joined through shared vertices) outwards and
// returns the sum of their enclosed volumes.
double turnPartsOutwards(std::vector<Triangle>& triangles, const std::vector<Eigen::Vector3d>& points)
{
    std::vector<std::uint32_t> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0u);
    for (const Triangle& t : triangles)
        for (int j = 1; j < 3; ++j)
            parent[root(parent, t[j])] = root(parent, t[0]);
    std::vector<double> signedVolume(points.size(), 0.0);
    for (const Triangle& t : triangles) {
        const std::uint32_t r = root(parent, t[0]);
        // Measuring from a vertex of the part itself keeps the products small when coordinates lie
        // far from the origin. For a closed part the choice of origin does not change the sum.
        const Eigen::Vector3d& o = points[r];
        signedVolume[r] += (points[t[0]] - o).dot((points[t[1]] - o).cross(points[t[2]] - o)) / 6.0;
    }
    double volume = 0.0;
    // Only roots carry a volume; a vertex no triangle uses is its own root and adds 0. The
    // absolute value is what the part has once the loop below has turned it.
    for (std::uint32_t v = 0; v < points.size(); ++v)
        if (root(parent, v) == v)
            volume += std::abs(signedVolume[v]);
    for (Triangle& t : triangles)
        if (signedVolume[root(parent, t[0])] < 0)
            std::swap(t[1], t[2]);
    return volume;
}

} // namespace

ClosedSurfaceRepair ClosedSurfaceRepair::of(const Vertices& vertices, const Indices& corners)
{
    ClosedSurfaceRepair out;
    const std::uint64_t n = std::uint64_t(vertices.cols());
    std::vector<Triangle> triangles, given;
    triangles.reserve(std::size_t(corners.size() / 3));
    // One or two indices left over at the end form no triangle and are ignored.
    for (Eigen::Index k = 0; k + 2 < corners.size(); k += 3) {
        const Triangle t = {corners(k), corners(k + 1), corners(k + 2)};
        // The later steps index points by corner without checking, and an edge needs two different
        // ends, so both conditions must hold from here on.
        if (t[0] >= n || t[1] >= n || t[2] >= n || t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
            ++out.dropped;
        else
            triangles.push_back(t);
    }
    given = triangles;
    std::vector<Eigen::Vector3d> points(static_cast<std::size_t>(n));
    for (std::uint64_t v = 0; v < n; ++v)
        points[v] = vertices.col(Eigen::Index(v));

    orientPatches(triangles);
    out.holes = closeHoles(triangles, points);
    out.volume = turnPartsOutwards(triangles, points);
    // Runs over given only, so fans are not counted. A triangle turned by its patch and turned
    // back with its part has its old corner order again and does not count.
    for (std::size_t k = 0; k < given.size(); ++k)
        out.turned += triangles[k] != given[k];

    out.vertices.resize(3, Eigen::Index(points.size()));
    for (std::size_t v = 0; v < points.size(); ++v)
        out.vertices.col(Eigen::Index(v)) = points[v];
    out.triangles.resize(Eigen::Index(3 * triangles.size()));
    for (std::size_t k = 0; k < triangles.size(); ++k)
        for (int j = 0; j < 3; ++j)
            out.triangles(Eigen::Index(3 * k + j)) = triangles[k][j];
    return out;
}

// Joins the parts with commas and a final "and". One hole and two turned triangles give "For the
// volume, 1 hole is closed by a fan from its centre and 2 triangles are turned over."
std::string ClosedSurfaceRepair::changes() const
{
    std::vector<std::string> parts;
    if (holes > 0)
        parts.push_back(ClosedSurfaceCheck::counted(holes, "hole is", "holes are") + " closed by a fan from " +
                        (holes == 1 ? "its centre" : "their centres"));
    if (turned > 0)
        parts.push_back(ClosedSurfaceCheck::counted(turned, "triangle is", "triangles are") + " turned over");
    if (dropped > 0)
        parts.push_back(ClosedSurfaceCheck::counted(dropped, "triangle", "triangles") + " with a repeated or missing vertex " +
                        (dropped == 1 ? "is" : "are") + " left out");
    if (parts.empty())
        return {};
    std::string text = "For the volume,";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? " " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text + ".";
}

} // namespace VeskBramor
