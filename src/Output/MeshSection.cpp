#include "Output/MeshSection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Output/SectionPlane.h"

namespace {

// Edges whose ends lie closer than this along the normal are parallel.
constexpr double kParallel = 2.220446049250313e-16;

struct SectionHit {
    std::uint32_t low;
    std::uint32_t high;
    Eigen::Vector3d point;
};

bool hitKeyLess(const SectionHit& a, const SectionHit& b)
{
    return a.low != b.low ? a.low < b.low : a.high < b.high;
}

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

// One plane's hits and the pairs of them whose edges bound one triangle.
struct PlaneHits {
    std::vector<SectionHit> hits;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
};

// Chains of hits, each step to the nearest remaining hit on an edge of a
// triangle shared with the current one.
class SectionChainer {
public:
    SectionChainer(const std::vector<SectionHit>& hits,
                   const std::vector<std::pair<std::uint64_t, std::uint64_t>>& links)
        : mHits(hits), mTaken(hits.size(), 0)
    {
        std::vector<std::uint64_t> keys(hits.size());
        for (std::size_t i = 0; i < hits.size(); ++i)
            keys[i] = sectionKey(hits[i]);
        auto indexOf = [&](std::uint64_t key) {
            const auto it = std::lower_bound(keys.begin(), keys.end(), key);
            return it != keys.end() && *it == key ? static_cast<std::size_t>(it - keys.begin()) : kNone;
        };
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        pairs.reserve(2 * links.size());
        for (const auto& link : links) {
            const std::size_t a = indexOf(link.first), b = indexOf(link.second);
            if (a == kNone || b == kNone || a == b)
                continue;
            pairs.emplace_back(a, b);
            pairs.emplace_back(b, a);
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        mFirst.assign(hits.size() + 1, 0);
        for (const auto& pair : pairs)
            ++mFirst[pair.first + 1];
        for (std::size_t i = 0; i < hits.size(); ++i)
            mFirst[i + 1] += mFirst[i];
        mNeighbours.reserve(pairs.size());
        for (const auto& pair : pairs)
            mNeighbours.push_back(pair.second);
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

std::vector<Polyline3> chainSectionHits(PlaneHits& plane)
{
    // An edge met from both of its triangles gives the same point twice.
    std::vector<SectionHit>& hits = plane.hits;
    std::sort(hits.begin(), hits.end(), hitKeyLess);
    hits.erase(std::unique(hits.begin(), hits.end(), sameHitKey), hits.end());
    return SectionChainer(hits, plane.links).chains();
}

// Cuts the planes of one normal in a single pass over the triangles: each
// edge's extent along the normal selects the planes it crosses.
void cutParallelPlanes(const Eigen::Vector3d& normal, std::vector<PlaneCut>& cuts, const std::vector<double>& vertices,
                       const std::vector<std::uint32_t>& triangles, std::vector<PlaneHits>& hits)
{
    const std::size_t vertexCount = vertices.size() / 3;
    std::vector<double> along(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i)
        along[i] = normal.x() * vertices[3 * i] + normal.y() * vertices[3 * i + 1] + normal.z() * vertices[3 * i + 2];
    std::sort(cuts.begin(), cuts.end(), [](const PlaneCut& a, const PlaneCut& b) { return a.offset < b.offset; });
    std::vector<double> offsets(cuts.size());
    for (std::size_t k = 0; k < cuts.size(); ++k)
        offsets[k] = cuts[k].offset;

    // The hits of one triangle: the plane (position in cuts) and the key.
    std::vector<std::pair<std::size_t, std::uint64_t>> inTriangle;
    const std::size_t triangleCount = triangles.size() / 3;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t* corner = &triangles[3 * t];
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        inTriangle.clear();
        for (int e = 0; e < 3; ++e) {
            // Computed from the lower index, so both triangles of an edge
            // give the same point.
            const std::uint32_t low = std::min(corner[e], corner[(e + 1) % 3]);
            const std::uint32_t high = std::max(corner[e], corner[(e + 1) % 3]);
            const double sLow = along[low];
            const double sHigh = along[high];
            const double d = sHigh - sLow;
            const double from = std::min(sLow, sHigh);
            const double to = std::max(sLow, sHigh);
            auto k = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), from) - offsets.begin());
            if (k == offsets.size() || offsets[k] > to)
                continue;
            const Eigen::Vector3d a(vertices[3 * low], vertices[3 * low + 1], vertices[3 * low + 2]);
            const Eigen::Vector3d b(vertices[3 * high], vertices[3 * high + 1], vertices[3 * high + 2]);
            for (; k < offsets.size() && offsets[k] <= to; ++k) {
                const PlaneCut& cut = cuts[k];
                // A vertex on the plane is one hit, whichever edges reach it.
                std::uint32_t keyLow = low, keyHigh = high;
                Eigen::Vector3d point;
                if (cut.offset == sLow) {
                    keyHigh = low;
                    point = a;
                } else if (cut.offset == sHigh) {
                    keyLow = high;
                    point = b;
                } else if (std::abs(d) <= kParallel) {
                    continue;
                } else {
                    const double s = (cut.offset - sLow) / d;
                    point = (1.0 - s) * a + s * b;
                }
                const Eigen::Vector3d local = point - cut.centre;
                if (!(std::abs(local.dot(cut.u)) <= cut.halfWidth) || !(std::abs(local.dot(cut.v)) <= cut.halfHeight))
                    continue;
                hits[cut.index].hits.push_back({keyLow, keyHigh, point});
                inTriangle.emplace_back(k, sectionKey(keyLow, keyHigh));
            }
        }
        if (inTriangle.size() < 2)
            continue;
        std::sort(inTriangle.begin(), inTriangle.end());
        for (std::size_t i = 0; i < inTriangle.size(); ++i)
            for (std::size_t j = i + 1; j < inTriangle.size() && inTriangle[j].first == inTriangle[i].first; ++j)
                hits[cuts[inTriangle[i].first].index].links.emplace_back(inTriangle[i].second, inTriangle[j].second);
    }
}

} // namespace

MeshSections computeMeshSections(const std::vector<SectionPlane>& planes, const std::vector<double>& vertices,
                                 const std::vector<std::uint32_t>& triangles)
{
    MeshSections result;
    result.polylines.resize(planes.size());
    const std::size_t vertexCount = vertices.size() / 3;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        if (triangles[t] >= vertexCount || triangles[t + 1] >= vertexCount || triangles[t + 2] >= vertexCount)
            ++result.invalidTriangles;

    // Planes grouped by their exact normal; a plane without a finite,
    // non-zero normal or a finite centre cuts nothing.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (planes[i].normal.allFinite() && !planes[i].normal.isZero(0.0) && planes[i].centre.allFinite())
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        const Eigen::Vector3d& a = planes[i].normal;
        const Eigen::Vector3d& b = planes[j].normal;
        return std::lexicographical_compare(a.data(), a.data() + 3, b.data(), b.data() + 3);
    });
    std::vector<PlaneHits> hits(planes.size());
    for (std::size_t first = 0; first < order.size();) {
        const Eigen::Vector3d normal = planes[order[first]].normal;
        std::vector<PlaneCut> cuts;
        std::size_t last = first;
        for (; last < order.size() && planes[order[last]].normal == normal; ++last) {
            const SectionPlane& plane = planes[order[last]];
            cuts.push_back({order[last], normal.dot(plane.centre), plane.centre, unitOrSame(plane.uAxis),
                            unitOrSame(plane.vAxis), plane.width / 2.0, plane.height / 2.0});
        }
        cutParallelPlanes(normal, cuts, vertices, triangles, hits);
        first = last;
    }
    for (std::size_t i = 0; i < planes.size(); ++i) {
        result.polylines[i] = chainSectionHits(hits[i]);
        hits[i] = PlaneHits();
    }
    return result;
}

std::vector<Polyline3> computeMeshSection(const SectionPlane& plane, const std::vector<double>& vertices,
                                          const std::vector<std::uint32_t>& triangles)
{
    return std::move(computeMeshSections({plane}, vertices, triangles).polylines.front());
}
