#include "Output/MeshSection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Output/SectionPlane.h"
#include "VeskCore/Utils/ExactWeld.h"

namespace {

// Edges whose ends lie closer than this along the normal are parallel.
constexpr double kParallel = 2.220446049250313e-16;

struct SectionHit {
    std::uint32_t low;
    std::uint32_t high;
    Eigen::Vector3d point;
};

bool sameHitKey(const SectionHit& a, const SectionHit& b) { return a.low == b.low && a.high == b.high; }

Eigen::Vector3d unitOrSame(const Eigen::Vector3d& v)
{
    const double length = v.norm();
    return length > 0.0 ? Eigen::Vector3d(v / length) : v;
}

// One plane's offset along the shared normal and its rectangle.
struct PlaneCut {
    std::size_t index;
    double offset;
    Eigen::Vector3d centre;
    Eigen::Vector3d u;
    Eigen::Vector3d v;
    double halfWidth;
    double halfHeight;
};

std::uint64_t sectionKey(std::uint32_t low, std::uint32_t high) { return (std::uint64_t(low) << 32) | high; }

std::uint64_t sectionKey(const SectionHit& hit) { return sectionKey(hit.low, hit.high); }

// One plane's hits, as found (an edge met from both of its triangles
// twice), and the pairs of them (positions in hits) on one triangle.
struct PlaneHits {
    std::vector<SectionHit> hits;
    std::vector<std::pair<std::size_t, std::size_t>> links;
};

// Chains of hits, each step to the nearest remaining hit on an edge of a
// triangle shared with the current one.
class SectionChainer {
public:
    // hits in key order, one per key; links: positions in hits of two hits
    // on one triangle, as found (repeats included).
    SectionChainer(const std::vector<SectionHit>& hits, const std::vector<std::pair<std::size_t, std::size_t>>& links)
        : mHits(hits), mTaken(hits.size(), 0)
    {
        // Each hit's neighbours, both ways round, filed by counting, then
        // sorted and without repeats hit by hit (a hit has a few).
        mFirst.assign(hits.size() + 1, 0);
        for (const auto& link : links) {
            ++mFirst[link.first + 1];
            ++mFirst[link.second + 1];
        }
        for (std::size_t i = 0; i < hits.size(); ++i)
            mFirst[i + 1] += mFirst[i];
        mNeighbours.resize(mFirst.back());
        {
            std::vector<std::size_t> cursor(mFirst.begin(), mFirst.end() - 1);
            for (const auto& link : links) {
                mNeighbours[cursor[link.first]++] = link.second;
                mNeighbours[cursor[link.second]++] = link.first;
            }
        }
        std::size_t out = 0;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const std::size_t begin = mFirst[i], end = mFirst[i + 1];
            std::sort(mNeighbours.begin() + std::ptrdiff_t(begin), mNeighbours.begin() + std::ptrdiff_t(end));
            mFirst[i] = out;
            for (std::size_t k = begin; k < end; ++k)
                if (k == begin || mNeighbours[k] != mNeighbours[k - 1])
                    mNeighbours[out++] = mNeighbours[k];
        }
        mFirst.back() = out;
        mNeighbours.resize(out);
    }

    std::vector<Polyline3> chains()
    {
        std::vector<Polyline3> result;
        std::vector<std::size_t> chain;
        for (std::size_t seed = 0; seed < mHits.size(); ++seed) {
            if (mTaken[seed])
                continue;
            chain.assign(1, seed);
            mTaken[seed] = 1;
            grow(chain);
            std::reverse(chain.begin(), chain.end());
            grow(chain);
            if (chain.size() < 2)
                continue;
            Polyline3 line;
            line.reserve(chain.size() + 1);
            for (std::size_t i : chain)
                line.push_back(mHits[i].point);
            if (chain.size() >= 3 && linked(chain.front(), chain.back()))
                line.push_back(line.front());
            result.push_back(std::move(line));
        }
        return result;
    }

private:
    bool linked(std::size_t a, std::size_t b) const
    {
        return std::binary_search(mNeighbours.begin() + mFirst[a], mNeighbours.begin() + mFirst[a + 1], b);
    }

    void grow(std::vector<std::size_t>& chain)
    {
        for (;;) {
            const std::size_t next = nearestAdjacent(chain.back());
            if (next == kNone)
                return;
            mTaken[next] = 1;
            chain.push_back(next);
        }
    }

    // Neighbours are in key order, so the smaller key wins a tie.
    std::size_t nearestAdjacent(std::size_t from) const
    {
        std::size_t best = kNone;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t k = mFirst[from]; k < mFirst[from + 1]; ++k) {
            const std::size_t candidate = mNeighbours[k];
            if (mTaken[candidate])
                continue;
            const double distance = (mHits[candidate].point - mHits[from].point).norm();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
        return best;
    }

    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    const std::vector<SectionHit>& mHits;
    std::vector<char> mTaken;
    std::vector<std::size_t> mFirst;
    std::vector<std::size_t> mNeighbours;
};

// Sorts (key, position) pairs listed in position order as std::sort would:
// a stable radix sort of the keys, 16 bits a pass, a pass whose digit is the
// same in every key skipped.
void sortByKeyThenPosition(std::vector<std::pair<std::uint64_t, std::size_t>>& order)
{
    if (order.size() < 256) {
        std::sort(order.begin(), order.end());
        return;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> other(order.size());
    std::vector<std::size_t> count(1 << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(count.begin(), count.end(), 0);
        for (const auto& entry : order)
            ++count[(entry.first >> shift) & 0xFFFF];
        if (count[(order.front().first >> shift) & 0xFFFF] == order.size())
            continue;
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (const auto& entry : order)
            other[count[(entry.first >> shift) & 0xFFFF]++] = entry;
        order.swap(other);
    }
}

std::vector<Polyline3> chainSectionHits(const PlaneHits& plane)
{
    // The hits in key order, one per key: hits of one key have one point
    // (an edge's is computed from its end of lower position), so the first
    // stands for all. Links then go through the positions.
    const std::vector<SectionHit>& found = plane.hits;
    std::vector<std::pair<std::uint64_t, std::size_t>> order(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        order[i] = {sectionKey(found[i]), i};
    sortByKeyThenPosition(order);
    std::vector<SectionHit> hits;
    std::vector<std::size_t> indexOf(found.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || order[i].first != order[i - 1].first)
            hits.push_back(found[order[i].second]);
        indexOf[order[i].second] = hits.size() - 1;
    }
    std::vector<std::pair<std::size_t, std::size_t>> links;
    links.reserve(plane.links.size());
    for (const auto& link : plane.links) {
        const std::size_t a = indexOf[link.first], b = indexOf[link.second];
        if (a != b)
            links.emplace_back(a, b);
    }
    return SectionChainer(hits, links).chains();
}

// A vertex's offset along the normal. Not inlined: one compiled form gives
// every caller the same bits, which the tests for a vertex on the plane
// rely on (an array of them would cost a fifth of the mesh).
[[gnu::noinline]] double offsetAlong(const Eigen::Vector3d& normal, const double* vertex)
{
    return normal.x() * vertex[0] + normal.y() * vertex[1] + normal.z() * vertex[2];
}

// The planes of one normal, sorted by offset.
class ParallelCut {
public:
    ParallelCut(const Eigen::Vector3d& normal, std::vector<PlaneCut>& cuts, const std::vector<double>& vertices)
        : mNormal(normal), mCuts(cuts), mVertices(vertices)
    {
        std::sort(cuts.begin(), cuts.end(), [](const PlaneCut& a, const PlaneCut& b) { return a.offset < b.offset; });
        mOffsets.resize(cuts.size());
        for (std::size_t k = 0; k < cuts.size(); ++k)
            mOffsets[k] = cuts[k].offset;
    }

    std::size_t vertexCount() const { return mVertices.size() / 3; }
    double along(std::uint32_t vertex) const { return offsetAlong(mNormal, &mVertices[3 * std::size_t(vertex)]); }

    // The first plane (position in the sorted cuts) the edge may cross, and
    // one past the last.
    std::pair<std::size_t, std::size_t> planesAcross(std::uint32_t low, std::uint32_t high) const
    {
        const double sLow = along(low), sHigh = along(high);
        return planesBetween(std::min(sLow, sHigh), std::max(sLow, sHigh));
    }

    // The planes with from <= offset <= to.
    std::pair<std::size_t, std::size_t> planesBetween(double from, double to) const
    {
        const auto first = std::lower_bound(mOffsets.begin(), mOffsets.end(), from);
        const auto last = std::upper_bound(first, mOffsets.end(), to);
        return {static_cast<std::size_t>(first - mOffsets.begin()), static_cast<std::size_t>(last - mOffsets.begin())};
    }

    // The same, first tried at the first plane of the previous range
    // (neighbouring triangles mostly lie between the same two planes).
    std::pair<std::size_t, std::size_t> planesBetween(double from, double to, std::size_t& first) const
    {
        const std::size_t count = mOffsets.size();
        if (!((first == 0 || mOffsets[first - 1] < from) && (first == count || from <= mOffsets[first])))
            first = static_cast<std::size_t>(std::lower_bound(mOffsets.begin(), mOffsets.end(), from) - mOffsets.begin());
        if (first == count || mOffsets[first] > to)
            return {first, first};
        return {first, static_cast<std::size_t>(std::upper_bound(mOffsets.begin() + std::ptrdiff_t(first),
                                                                 mOffsets.end(), to) - mOffsets.begin())};
    }

    // The hit of the edge (low < high) with cut k, when it has one inside the
    // rectangle. Computed from the end of the lower position (x, then y,
    // then z), so both triangles of an edge, and a mesh whatever the order
    // of its vertices, give the same point; a vertex on the plane is one
    // hit, whichever edges reach it.
    bool edgeHit(std::uint32_t low, std::uint32_t high, std::size_t k, SectionHit& hit) const
    {
        const PlaneCut& cut = mCuts[k];
        const double* pLow = &mVertices[3 * std::size_t(low)];
        const double* pHigh = &mVertices[3 * std::size_t(high)];
        const bool lowFirst = !std::lexicographical_compare(pHigh, pHigh + 3, pLow, pLow + 3);
        const std::uint32_t from = lowFirst ? low : high, to = lowFirst ? high : low;
        const double sFrom = along(from);
        const double sTo = along(to);
        const double d = sTo - sFrom;
        const Eigen::Vector3d a(mVertices[3 * from], mVertices[3 * from + 1], mVertices[3 * from + 2]);
        const Eigen::Vector3d b(mVertices[3 * to], mVertices[3 * to + 1], mVertices[3 * to + 2]);
        if (cut.offset == sFrom) {
            hit = {from, from, a};
        } else if (cut.offset == sTo) {
            hit = {to, to, b};
        } else if (std::abs(d) <= kParallel || !(std::min(sFrom, sTo) <= cut.offset) ||
                   !(cut.offset <= std::max(sFrom, sTo))) {
            return false;
        } else {
            const double s = (cut.offset - sFrom) / d;
            hit = {low, high, (1.0 - s) * a + s * b};
        }
        const Eigen::Vector3d local = hit.point - cut.centre;
        return std::abs(local.dot(cut.u)) <= cut.halfWidth && std::abs(local.dot(cut.v)) <= cut.halfHeight;
    }

    // The distinct hits of a triangle with cut k; their number.
    int triangleHits(const std::uint32_t* corner, std::size_t k, SectionHit* hits) const
    {
        int count = 0;
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t low = std::min(corner[e], corner[(e + 1) % 3]);
            const std::uint32_t high = std::max(corner[e], corner[(e + 1) % 3]);
            SectionHit hit;
            if (!edgeHit(low, high, k, hit))
                continue;
            bool known = false;
            for (int i = 0; i < count; ++i)
                known = known || sameHitKey(hits[i], hit);
            if (!known)
                hits[count++] = hit;
        }
        return count;
    }

private:
    Eigen::Vector3d mNormal;
    const std::vector<PlaneCut>& mCuts;
    const std::vector<double>& mVertices;
    std::vector<double> mOffsets;
};

// Cuts the planes of one normal. One pass over the triangles (blocks of
// them on all threads) files each triangle under the planes between its
// lowest and highest corner; each plane's hits and their links are then
// computed from its triangles alone, those with two or more hits (a hit in
// no such triangle would be a chain of one), planes on all threads, so that
// only one plane's hits per thread are held at a time.
void cutParallelPlanes(const Eigen::Vector3d& normal, std::vector<PlaneCut>& cuts, const std::vector<double>& vertices,
                       const std::vector<std::uint32_t>& triangles, std::vector<std::vector<Polyline3>>& result,
                       const MeshSectionSink& onPlane)
{
    const ParallelCut cut(normal, cuts, vertices);
    const std::size_t vertexCount = cut.vertexCount();
    const std::size_t triangleCount = std::min<std::size_t>(triangles.size() / 3, UINT32_MAX);
    // Per block of triangles and per plane (position in the sorted cuts),
    // the positions of the plane's triangles in the index list, divided by
    // 3. Blocks are cut in order and joined in order, so the lists do not
    // depend on the number of threads.
    const std::size_t blockSize = 1 << 16;
    const std::size_t blocks = (triangleCount + blockSize - 1) / blockSize;
    std::vector<std::vector<std::vector<std::uint32_t>>> crossedByBlock(blocks);
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t b = 0; b < std::ptrdiff_t(blocks); ++b) {
        std::vector<std::vector<std::uint32_t>>& crossed = crossedByBlock[std::size_t(b)];
        crossed.resize(cuts.size());
        std::vector<std::size_t> candidates;
        std::size_t guess = 0;
        const std::size_t end = std::min(triangleCount, (std::size_t(b) + 1) * blockSize);
        for (std::size_t t = std::size_t(b) * blockSize; t < end; ++t) {
            const std::uint32_t* corner = &triangles[3 * t];
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
                continue;
            // A plane crosses two edges of the triangle exactly when it lies
            // between the lowest and highest of its corners.
            const double s0 = cut.along(corner[0]), s1 = cut.along(corner[1]), s2 = cut.along(corner[2]);
            std::pair<std::size_t, std::size_t> range;
            if (!std::isnan(s0) && !std::isnan(s1) && !std::isnan(s2)) {
                range = cut.planesBetween(std::min({s0, s1, s2}), std::max({s0, s1, s2}), guess);
            } else {
                // A corner that is not a number: the planes that two of the
                // edges' ranges hold.
                candidates.clear();
                for (int e = 0; e < 3; ++e) {
                    const auto across = cut.planesAcross(std::min(corner[e], corner[(e + 1) % 3]),
                                                         std::max(corner[e], corner[(e + 1) % 3]));
                    for (std::size_t k = across.first; k < across.second; ++k)
                        candidates.push_back(k);
                }
                std::sort(candidates.begin(), candidates.end());
                for (std::size_t i = 0; i + 1 < candidates.size(); ++i)
                    if (candidates[i] == candidates[i + 1] && (i == 0 || candidates[i - 1] != candidates[i]))
                        crossed[candidates[i]].push_back(static_cast<std::uint32_t>(t));
                continue;
            }
            for (std::size_t k = range.first; k < range.second; ++k)
                crossed[k].push_back(static_cast<std::uint32_t>(t));
        }
    }

    // Each plane chained on its own; a thread holds one plane's hits at a
    // time.
#pragma omp parallel
    {
        PlaneHits plane;
        SectionHit local[3];
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t kk = 0; kk < std::ptrdiff_t(cuts.size()); ++kk) {
            const std::size_t k = std::size_t(kk);
            plane.hits.clear();
            plane.links.clear();
            for (std::vector<std::vector<std::uint32_t>>& crossed : crossedByBlock) {
                const std::vector<std::uint32_t>& list = crossed[k];
                for (std::size_t i = 0; i < list.size(); ++i) {
                    // A plane's triangles lie apart in the mesh: their corners
                    // are fetched some triangles ahead, then their vertices.
                    if (i + 16 < list.size())
                        __builtin_prefetch(&triangles[3 * std::size_t(list[i + 16])]);
                    if (i + 8 < list.size()) {
                        const std::uint32_t* ahead = &triangles[3 * std::size_t(list[i + 8])];
                        for (int c = 0; c < 3; ++c)
                            if (ahead[c] < vertexCount)
                                __builtin_prefetch(&vertices[3 * std::size_t(ahead[c])]);
                    }
                    const std::uint32_t t = list[i];
                    const int count = cut.triangleHits(&triangles[3 * std::size_t(t)], k, local);
                    if (count < 2)
                        continue;
                    const std::size_t at = plane.hits.size();
                    for (int i = 0; i < count; ++i) {
                        plane.hits.push_back(local[i]);
                        for (int j = i + 1; j < count; ++j)
                            plane.links.emplace_back(at + std::size_t(i), at + std::size_t(j));
                    }
                }
                std::vector<std::uint32_t>().swap(crossed[k]);
            }
            if (onPlane)
                onPlane(cuts[k].index, chainSectionHits(plane));
            else
                result[cuts[k].index] = chainSectionHits(plane);
        }
    }
}

} // namespace

MeshSections computeMeshSections(const std::vector<SectionPlane>& planes, const std::vector<double>& vertices,
                                 const std::vector<std::uint32_t>& triangles)
{
    return computeMeshSections(planes, vertices, triangles, MeshSectionSink());
}

MeshSections computeMeshSections(const std::vector<SectionPlane>& planes, const std::vector<double>& vertices,
                                 const std::vector<std::uint32_t>& triangles, const MeshSectionSink& onPlane)
{
    MeshSections result;
    result.polylines.resize(planes.size());
    const std::size_t vertexCount = vertices.size() / 3;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        if (triangles[t] >= vertexCount || triangles[t + 1] >= vertexCount || triangles[t + 2] >= vertexCount)
            ++result.invalidTriangles;

    // Corners at one position are one vertex of the cut, so that a mesh
    // stored with split vertices (three per triangle, or split at texture
    // seams) gives the polylines of its welded form.
    const std::vector<std::uint32_t>* cutTriangles = &triangles;
    std::vector<std::uint32_t> welded;
    {
        const std::vector<std::uint32_t> first = VeskCore::ExactWeld::firstAtEachPosition(vertices.data(), vertexCount);
        bool split = false;
        for (std::size_t i = 0; i < first.size() && !split; ++i)
            split = first[i] != i;
        if (split) {
            welded = triangles;
            for (std::uint32_t& corner : welded)
                if (corner < vertexCount)
                    corner = first[corner];
            cutTriangles = &welded;
        }
    }

    // Planes grouped by their exact normal; a plane without a finite,
    // non-zero normal or a finite centre cuts nothing.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (planes[i].normal.allFinite() && !planes[i].normal.isZero(0.0) && planes[i].centre.allFinite())
            order.push_back(i);
        else if (onPlane)
            onPlane(i, {});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        const Eigen::Vector3d& a = planes[i].normal;
        const Eigen::Vector3d& b = planes[j].normal;
        return std::lexicographical_compare(a.data(), a.data() + 3, b.data(), b.data() + 3);
    });
    for (std::size_t first = 0; first < order.size();) {
        const Eigen::Vector3d normal = planes[order[first]].normal;
        std::vector<PlaneCut> cuts;
        std::size_t last = first;
        for (; last < order.size() && planes[order[last]].normal == normal; ++last) {
            const SectionPlane& plane = planes[order[last]];
            cuts.push_back({order[last], offsetAlong(normal, plane.centre.data()), plane.centre, unitOrSame(plane.uAxis),
                            unitOrSame(plane.vAxis), plane.width / 2.0, plane.height / 2.0});
        }
        cutParallelPlanes(normal, cuts, vertices, *cutTriangles, result.polylines, onPlane);
        first = last;
    }
    return result;
}

std::vector<Polyline3> computeMeshSection(const SectionPlane& plane, const std::vector<double>& vertices,
                                          const std::vector<std::uint32_t>& triangles)
{
    return std::move(computeMeshSections({plane}, vertices, triangles).polylines.front());
}
