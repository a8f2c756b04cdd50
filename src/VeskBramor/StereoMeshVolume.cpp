// The enclosed volume of the dense mesh (exact for a closed, consistently
// oriented mesh, else through a closed surface around its vertices from the
// edge-preserving mesher), and the watertight rebuild.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/MeasureText.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/memory/ScratchArray.h"
#include "edge-preserving-meshing/Reconstructor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <omp.h>

namespace VeskBramor {

namespace {

VeskQuillon::ReconstructorParameters closedSurfaceParameters(bool usedShapeFromSilhouette)
{
    VeskQuillon::ReconstructorParameters parameters;
    parameters.keepLargestComponent = false;
    parameters.joggle = usedShapeFromSilhouette;
    parameters.sigmaFactor = 0.0;
    parameters.visibilityWeight = 1.0;
    parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    parameters.qualityWeights(0, 1) = 0.15;
    parameters.qualityWeights(1, 1) = 1.0;
    return parameters;
}

Eigen::MatrixXd cameraCentres(const StereoMesh::CameraList& cameras)
{
    Eigen::MatrixXd centres = Eigen::MatrixXd::Zero(3, static_cast<Eigen::Index>(cameras.size()));
    for (std::size_t j = 0; j < cameras.size(); ++j)
        if (cameras[j])
            centres.col(static_cast<Eigen::Index>(j)) = cameras[j]->getCenter().head<3>();
    return centres;
}

// The surface of a successful run, or none (reported) on a failure.
std::unique_ptr<VeskQuillon::Reconstructor> closedSurface(bool usedShapeFromSilhouette, const Eigen::MatrixXd& points,
                                                          const StereoMesh::CameraList& cameras,
                                                          const std::vector<StereoMesh::VisibilityGroup>& lists)
{
    std::unique_ptr<VeskQuillon::Reconstructor> r;
    // The reconstructor reads its parameters and camera centres through
    // references while it extracts: they live until the extraction ends.
    const VeskQuillon::ReconstructorParameters parameters = closedSurfaceParameters(usedShapeFromSilhouette);
    const Eigen::MatrixXd centres = cameraCentres(cameras);
    try {
        r.reset(new VeskQuillon::Reconstructor(parameters, points, centres, lists));
        const VeskQuillon::ReconstructionSummary summary = r->extractSurface();
        if (summary.termination != VeskQuillon::ReconstructionSummary::Termination::Success) {
            VeskCore::logLine("*** ERROR *** - ", summary.message.c_str());
            return nullptr;
        }
    } catch (const std::exception& e) {
        VeskCore::logLine("*** ERROR *** - ", e.what());
        return nullptr;
    }
    if (r->getVertices().cols() < 4 || r->getTriangles().cols() == 0)
        return nullptr;
    return r;
}

// A sum of many terms of both signs with Neumaier's compensation: the
// rounding error of each addition is carried beside the sum.
struct CompensatedSum {
    double sum = 0.0;
    double carry = 0.0;
    void add(double x)
    {
        const double t = sum + x;
        carry += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    double value() const { return sum + carry; }
};

// Sorts g[0..N) with the comparators of a sorting network, without
// branches.
template <class Value, std::size_t N, std::size_t C>
inline void sortNetwork(Value* g, const std::uint8_t (&network)[C][2])
{
    static_assert(N <= 8, "small groups");
    for (const auto& pair : network) {
        const Value a = g[pair[0]], b = g[pair[1]];
        g[pair[0]] = a < b ? a : b;
        g[pair[1]] = a < b ? b : a;
    }
}

// True when the sorted group g[0..m) is a run of pairs (2w, 2w + 1) with
// distinct w.
template <class Value>
inline bool sortedPairs(const Value* g, std::ptrdiff_t m)
{
    bool ok = true;
    for (std::ptrdiff_t i = 0; i < m; i += 2)
        ok &= (g[i] & 1u) == 0 && g[i + 1] == g[i] + 1;
    return ok;
}

// pairedGroup for a group past eight entries or of an odd count; sorts
// the group.
template <class Value>
[[gnu::noinline]] bool pairedLargeGroup(Value* first, Value* last)
{
    if ((last - first) % 2 != 0)
        return false;
    // A repeated entry breaks a pair.
    std::sort(first, last);
    return sortedPairs(first, last - first);
}

// True when the half-edges of one vertex's group come in pairs: sorted,
// the group is a run of (2w, 2w + 1) with distinct w, each edge once each
// way. Groups of up to eight, the rule, go through sorting networks
// without branches; a pair is two entries apart in their lowest bit alone.
template <class Value>
[[gnu::always_inline]] inline bool pairedGroup(Value* first, Value* last)
{
    static constexpr std::uint8_t kFour[5][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
    static constexpr std::uint8_t kSix[12][2] = {{1, 2}, {4, 5}, {0, 2}, {3, 5}, {0, 1}, {3, 4},
                                                 {2, 5}, {0, 3}, {1, 4}, {2, 4}, {1, 3}, {2, 3}};
    static constexpr std::uint8_t kEight[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                                   {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                                   {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
    const std::ptrdiff_t m = last - first;
    Value g[8];
    switch (m) {
    case 0: return true;
    case 2: return (first[0] ^ first[1]) == 1;
    case 4:
        std::copy(first, last, g);
        sortNetwork<Value, 4>(g, kFour);
        return sortedPairs(g, 4);
    case 6:
        std::copy(first, last, g);
        sortNetwork<Value, 6>(g, kSix);
        return sortedPairs(g, 6);
    case 8:
        std::copy(first, last, g);
        sortNetwork<Value, 8>(g, kEight);
        return sortedPairs(g, 8);
    default: return pairedLargeGroup(first, last);
    }
}

// Half-edges filed in place per vertex; the rest of a vertex's go to a
// list beside them, as full keys (larger end << 1 | direction).
constexpr std::uint8_t kSlots = 8;
// The count's bit of a vertex that ran over; the count of its slots stays
// beside it.
constexpr std::uint8_t kOverflowed = 0x80;
using Overflow = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

// The ends' difference a 16-bit entry holds: its entries stay below the
// fillers of a group's empty slots.
constexpr std::uint32_t kNearLimit = 0x7ff0;

// A half-edge past its vertex's slots, out of the filing loop's way.
[[gnu::noinline, gnu::cold]] inline void fileBeside(Overflow& overflow, std::uint32_t vertex, std::uint64_t key)
{
    overflow.emplace_back(vertex, key);
}

// Files the half-edge (u, v) under its smaller end as (larger end << 1 |
// u > v); a 16-bit entry holds the ends' difference instead of the larger
// end, and an edge of ends too far apart goes to the list.
template <class Entry>
inline void fileHalfEdge(std::uint32_t u, std::uint32_t v, Entry* slots, std::uint8_t* filled, Overflow& overflow)
{
    const std::uint32_t low = u < v ? u : v, high = u < v ? v : u;
    constexpr bool kNear = sizeof(Entry) == 2;
    const Entry entry = (Entry(kNear ? high - low : high) << 1) | Entry(u > v);
    std::uint8_t* count = filled + low;
    const std::uint8_t k = *count;
    if (__builtin_expect(k < kSlots && (!kNear || high - low < kNearLimit), 1)) {
        slots[std::size_t(low) * kSlots + k] = entry;
        *count = std::uint8_t(k + 1);
    } else {
        *count = std::uint8_t(k | kOverflowed);
        fileBeside(overflow, low, (std::uint64_t(high) << 1) | std::uint64_t(u > v));
    }
}

// pairedGroup for the eight 16-bit slots of a vertex holding m of its
// entries, m even, without sorting or branches: every entry differs from
// the others and its reverse is among them. The empty slots take fillers
// that pair among themselves.
inline bool pairedNearGroup(const std::uint16_t* slots, unsigned m)
{
#ifdef __SSE2__
    alignas(16) static const std::uint16_t kKeep[5][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0xffff, 0xffff, 0, 0, 0, 0, 0, 0},
        {0xffff, 0xffff, 0xffff, 0xffff, 0, 0, 0, 0},
        {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0, 0},
        {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff}};
    alignas(16) static const std::uint16_t kFill[8] = {0xfff0, 0xfff1, 0xfff2, 0xfff3,
                                                       0xfff4, 0xfff5, 0xfff6, 0xfff7};
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kKeep[m / 2]));
    const __m128i r0 = _mm_or_si128(_mm_and_si128(keep, _mm_load_si128(reinterpret_cast<const __m128i*>(slots))),
                                    _mm_andnot_si128(keep, _mm_load_si128(reinterpret_cast<const __m128i*>(kFill))));
    // The group turned by one to seven slots.
    const __m128i r1 = _mm_or_si128(_mm_srli_si128(r0, 2), _mm_slli_si128(r0, 14));
    const __m128i r2 = _mm_shuffle_epi32(r0, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i r4 = _mm_shuffle_epi32(r0, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i r6 = _mm_shuffle_epi32(r0, _MM_SHUFFLE(2, 1, 0, 3));
    const __m128i r3 = _mm_shuffle_epi32(r1, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128i r5 = _mm_shuffle_epi32(r1, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128i r7 = _mm_shuffle_epi32(r1, _MM_SHUFFLE(2, 1, 0, 3));
    const __m128i twice = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(r0, r1), _mm_cmpeq_epi16(r0, r2)),
                     _mm_or_si128(_mm_cmpeq_epi16(r0, r3), _mm_cmpeq_epi16(r0, r4))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(r0, r5), _mm_cmpeq_epi16(r0, r6)), _mm_cmpeq_epi16(r0, r7)));
    const __m128i reverse = _mm_xor_si128(r0, _mm_set1_epi16(1));
    const __m128i paired = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(reverse, r1), _mm_cmpeq_epi16(reverse, r2)),
                     _mm_or_si128(_mm_cmpeq_epi16(reverse, r3), _mm_cmpeq_epi16(reverse, r4))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(reverse, r5), _mm_cmpeq_epi16(reverse, r6)),
                     _mm_cmpeq_epi16(reverse, r7)));
    return _mm_movemask_epi8(twice) == 0 && _mm_movemask_epi8(paired) == 0xffff;
#else
    std::uint16_t g[8];
    std::copy(slots, slots + m, g);
    return pairedGroup(g, g + m);
#endif
}

// The volume's sum and the check of the closed mesh with group entries of
// type Entry; none for a triangle with a bad or repeated index, and none
// with `tooFar` set when 16-bit entries sent more than an eighth of the
// half-edges to the list.
template <class Entry>
std::optional<double> slottedClosedVolume(bool& tooFar, const StereoMesh::Matrix3Xd& vertices, const std::uint32_t* corners,
                                          std::int64_t triangleCount)
{
    const std::uint64_t n = static_cast<std::uint64_t>(vertices.cols());
    const Eigen::Vector3d origin = vertices.col(std::min<Eigen::Index>(corners[0], Eigen::Index(n) - 1));
    const std::int64_t slices = std::min<std::int64_t>(triangleCount, 256);
    const auto sliceBegin = [&](std::int64_t s) { return triangleCount * s / slices; };
    const int threads = omp_get_max_threads();

    VeskCore::ScratchArray<Entry> slots(std::size_t(n) * kSlots);
    std::vector<std::uint8_t> filled(std::size_t(n), 0);
    std::vector<CompensatedSum> partial(static_cast<std::size_t>(slices));
    Overflow overflow;
    tooFar = false;
    const std::size_t farLimit = sizeof(Entry) == 2 ? std::size_t(triangleCount) * 3 / 8 : SIZE_MAX;
    bool valid = true;
    // The triangles [first, last): with Sum, their signed tetrahedra into
    // partial[slice] and false on a bad triangle; with File, their
    // half-edges of the vertices [low, high) filed.
    const auto pass = [&](auto sumFlag, auto fileFlag, std::int64_t first, std::int64_t last, std::int64_t slice,
                          std::uint64_t low, std::uint64_t high,
                          Overflow& over) {
        constexpr bool kSum = decltype(sumFlag)::value, kFile = decltype(fileFlag)::value;
        constexpr bool kAll = kSum && kFile; // one thread: every vertex is its own
        // Locals, which the byte-wide counts cannot alias: no reloads
        // after each store.
        const std::uint32_t* const triangle = corners;
        const double* const xyz = vertices.data();
        Entry* const slotData = slots.data();
        std::uint8_t* const counts = filled.data();
        const std::uint64_t vertexCount = n;
        const double ox = origin.x(), oy = origin.y(), oz = origin.z();
        CompensatedSum sum;
        for (std::int64_t t = first; t < last; ++t) {
            const std::uint32_t a = triangle[3 * t], b = triangle[3 * t + 1], c = triangle[3 * t + 2];
            if constexpr (kSum) {
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount || a == b || b == c || c == a)
                    return false;
                const double* const pa = xyz + 3 * std::size_t(a);
                const double* const pb = xyz + 3 * std::size_t(b);
                const double* const pc = xyz + 3 * std::size_t(c);
                const double ax = pa[0] - ox, ay = pa[1] - oy, az = pa[2] - oz;
                const double bx = pb[0] - ox, by = pb[1] - oy, bz = pb[2] - oz;
                const double cx = pc[0] - ox, cy = pc[1] - oy, cz = pc[2] - oz;
                sum.add(ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx));
            }
            if constexpr (kFile) {
                // A thread of several files its own vertices' half-edges;
                // bad triangles are the summing pass's to find.
                const auto file = [&](std::uint32_t u, std::uint32_t v) {
                    const std::uint32_t m = u < v ? u : v;
                    if (kAll || (m >= low && m < high))
                        fileHalfEdge(u, v, slotData, counts, over);
                };
                file(a, b);
                file(b, c);
                file(c, a);
            }
        }
        if constexpr (kSum)
            partial[std::size_t(slice)] = sum;
        return true;
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (threads == 1) {
        for (std::int64_t s = 0; s < slices && valid && !tooFar; ++s) {
            valid = pass(Yes(), Yes(), sliceBegin(s), sliceBegin(s + 1), s, 0, n, overflow);
            tooFar = overflow.size() > farLimit;
        }
    } else {
        // The sum by slices of the triangles, then every thread over all
        // the triangles for the half-edges of its own range of vertices:
        // no two threads write one vertex's slots.
#pragma omp parallel num_threads(threads) reduction(&& : valid)
        {
            Overflow over;
#pragma omp for schedule(dynamic, 1) nowait
            for (std::int64_t s = 0; s < slices; ++s)
                if (valid)
                    valid = pass(Yes(), No(), sliceBegin(s), sliceBegin(s + 1), s, 0, 0, over);
            const std::uint64_t team = std::uint64_t(omp_get_num_threads()), me = std::uint64_t(omp_get_thread_num());
            pass(No(), Yes(), 0, triangleCount, 0, n * me / team, n * (me + 1) / team, over);
#pragma omp critical(closedVolumeOverflow)
            overflow.insert(overflow.end(), over.begin(), over.end());
        }
    }
    tooFar = tooFar || overflow.size() > farLimit;
    if (!valid || tooFar)
        return std::nullopt;

    // Every vertex's group pairs up; those that ran over with their list.
    bool closed = true;
#pragma omp parallel for schedule(static, 65536) reduction(&& : closed)
    for (std::int64_t v = 0; v < std::int64_t(n); ++v) {
        const std::uint8_t count = filled[std::size_t(v)];
        Entry* first = slots.data() + std::size_t(v) * kSlots;
        if constexpr (sizeof(Entry) == 2) {
            if (count <= kSlots)
                closed &= count % 2 == 0 && pairedNearGroup(first, count);
        } else if (closed && count <= kSlots) {
            closed = pairedGroup(first, first + count);
        }
    }
    if (!closed)
        return std::nullopt;
    std::sort(overflow.begin(), overflow.end());
    std::vector<std::uint64_t> group;
    for (std::size_t i = 0; i < overflow.size();) {
        const std::uint32_t v = overflow[i].first;
        const Entry* first = slots.data() + std::size_t(v) * kSlots;
        group.clear();
        for (const Entry* e = first; e != first + (filled[v] & ~kOverflowed); ++e)
            group.push_back(sizeof(Entry) == 2 ? ((std::uint64_t(v) + (*e >> 1)) << 1) | (*e & 1u) : *e);
        for (; i < overflow.size() && overflow[i].first == v; ++i)
            group.push_back(overflow[i].second);
        if (!pairedGroup(group.data(), group.data() + group.size()))
            return std::nullopt;
    }
    CompensatedSum total;
    for (const CompensatedSum& p : partial) {
        total.add(p.sum);
        total.add(p.carry);
    }
    return std::abs(total.value()) / 6.0;
}

// The exact volume when every edge joins exactly two triangles running
// along it in opposite directions, else nothing. Each half-edge (u, v) is
// filed under its smaller end as (larger end << 1 | u > v): the mesh is
// closed and oriented exactly when every vertex's group pairs up.
// On one thread, one pass over the triangles sums the signed tetrahedra
// from a vertex of the mesh and files each half-edge into eight slots of
// its vertex (a list beside them takes the rest: the vertices of many
// edges, and edges whose ends an entry cannot hold); on several, the sum
// goes by slices of the triangles and each thread files the half-edges of
// its own range of vertices, so that no slot is shared. A second pass
// checks the groups vertex by vertex. An entry is 16 bits, holding the
// ends' difference in place of the larger end, unless more than an eighth
// of the half-edges join ends too far apart: then the filing starts again
// with 32 bits while the vertices' indices leave room for the direction
// bit, else 64. The sum, compensated per slice of 1/256 of the
// triangles and added in slice order, depends neither on the thread count
// nor on the entries' width.
std::optional<double> closedMeshVolume(const StereoMesh::Matrix3Xd& vertices, const StereoMesh::IndexVector& triangles)
{
    const std::int64_t triangleCount = triangles.size() / 3;
    const std::uint64_t n = static_cast<std::uint64_t>(vertices.cols());
    if (triangleCount == 0 || triangles.size() % 3 != 0 || n < 4)
        return std::nullopt;
    bool tooFar = false;
    const std::optional<double> near = slottedClosedVolume<std::uint16_t>(tooFar, vertices, triangles.data(),
                                                                          triangleCount);
    if (!tooFar)
        return near;
    if (n <= (std::uint64_t(1) << 31))
        return slottedClosedVolume<std::uint32_t>(tooFar, vertices, triangles.data(), triangleCount);
    return slottedClosedVolume<std::uint64_t>(tooFar, vertices, triangles.data(), triangleCount);
}

StereoMesh::IndexVector flatten(const Eigen::MatrixXi& t)
{
    StereoMesh::IndexVector out(3 * t.cols());
    for (Eigen::Index k = 0; k < t.cols(); ++k)
        for (int r = 0; r < 3; ++r)
            out(3 * k + r) = static_cast<std::uint32_t>(t(r, k));
    return out;
}

} // namespace

std::optional<double> StereoMesh::closedVolume() const { return closedMeshVolume(mVertices, mTriangles); }

double StereoMesh::computeVolume(Eigen::MatrixXd& outVertices, IndexVector& outTriangles,
                                 bool usedShapeFromSilhouette, std::int32_t maxPoints,
                                 std::vector<std::uint32_t>& outOrigins) const
{
    VESK_CHECK(hasVisibility(), 0.0, "Trying to call the method on a mesh without a valid visibility");
    if (const std::optional<double> closed = closedVolume()) {
        // The mesh is its own closed surface.
        const double volume = *closed;
        outVertices = mVertices;
        outTriangles = mTriangles;
        outOrigins.resize(static_cast<std::size_t>(mVertices.cols()));
        std::iota(outOrigins.begin(), outOrigins.end(), 0u);
        VeskCore::logLine("Mesh volume is ", VeskCore::measureText(volume, VeskCore::Measure::Volume, ""));
        return volume;
    }
    VeskCore::EigenKdTree tree{Eigen::MatrixXd(mVertices)};
    if (maxPoints > 0 && static_cast<Eigen::Index>(maxPoints) < mVertices.cols())
        tree.subsampleUniform(static_cast<std::uint32_t>(maxPoints));
    std::vector<std::uint32_t> kept;
    for (std::uint64_t index : tree.getIndices())
        if (index < static_cast<std::uint64_t>(mVertices.cols()) && mVertexGroups[index] != -1)
            kept.push_back(static_cast<std::uint32_t>(index));
    Eigen::MatrixXd points(3, static_cast<Eigen::Index>(kept.size()));
    std::vector<VisibilityGroup> lists(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        points.col(static_cast<Eigen::Index>(k)) = mVertices.col(kept[k]);
        const std::uint32_t g = static_cast<std::uint32_t>(mVertexGroups[kept[k]]);
        if (g < mVisibilityGroups.size())
            lists[k] = mVisibilityGroups[g];
    }
    outVertices.resize(3, 0);
    outTriangles.resize(0);
    outOrigins.clear();
    const auto r = closedSurface(usedShapeFromSilhouette, points, mCameras, lists);
    if (!r)
        return 0.0;
    outVertices = r->getVertices();
    outTriangles = flatten(r->getTriangles());
    for (std::int32_t e : r->getGoodPoints())
        outOrigins.push_back(e >= 0 && static_cast<std::size_t>(e) < kept.size() ? kept[static_cast<std::size_t>(e)]
                                                                                  : 2147483647u);
    VeskCore::logLine("Mesh volume is ", VeskCore::measureText(r->getVolume(), VeskCore::Measure::Volume, ""));
    return r->getVolume();
}

bool StereoMesh::makeWatertight(bool recomputeVisibility, bool recomputeColorsFlag, bool usedShapeFromSilhouette)
{
    if (!hasVisibility()) {
        VESK_ASSERT(!(recomputeVisibility || recomputeColorsFlag),
                    "Trying to call the method on a mesh without a valid visibility");
        return false;
    }
    std::vector<VisibilityGroup> lists(static_cast<std::size_t>(mVertices.cols()));
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::uint32_t g = static_cast<std::uint32_t>(mVertexGroups[i]);
        if (g < mVisibilityGroups.size())
            lists[i] = mVisibilityGroups[g];
    }
    const auto r = closedSurface(usedShapeFromSilhouette, Eigen::MatrixXd(mVertices), mCameras, lists);
    if (!r) {
        // No surface: the mesh stays as it was.
        VeskCore::logLine("StereoMesh::makeWatertight - no closed surface; the mesh is left unchanged.");
        return false;
    }
    mVertices = r->getVertices();
    mTriangles = flatten(r->getTriangles());
    if (recomputeVisibility) {
        VeskCore::logLine("Computing visibility.");
        updateVisibility(1000000);
        VeskCore::logLine("Computing normals.");
        computeNormals();
        if (recomputeColorsFlag) {
            VeskCore::logLine("Computing colors.");
            computeColors();
        }
    }
    return true;
}

} // namespace VeskBramor
