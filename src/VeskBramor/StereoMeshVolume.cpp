// The enclosed volume of the dense mesh (exact for a closed, consistently
// oriented mesh, else through a closed surface around its vertices from the
// edge-preserving mesher), and the watertight rebuild.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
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

// True when the half-edges of one vertex's group come in pairs: sorted,
// the group is a run of (2w, 2w + 1) with distinct w, each edge once each
// way. Groups of up to eight, the rule, go through a sorting network
// without branches.
template <class Value>
bool pairedGroup(Value* first, Value* last)
{
    const std::ptrdiff_t m = last - first;
    if (m % 2 != 0)
        return false;
    if (m <= 8) {
        Value g[8];
        for (std::ptrdiff_t i = 0; i < 8; ++i)
            g[i] = i < m ? first[i] : ~Value(0);
        const auto order = [&g](int i, int j) {
            const Value a = g[i], b = g[j];
            g[i] = a < b ? a : b;
            g[j] = a < b ? b : a;
        };
        order(0, 2), order(1, 3), order(4, 6), order(5, 7);
        order(0, 4), order(1, 5), order(2, 6), order(3, 7);
        order(0, 1), order(2, 3), order(4, 5), order(6, 7);
        order(2, 4), order(3, 5);
        order(1, 4), order(3, 6);
        order(1, 2), order(3, 4), order(5, 6);
        bool ok = true;
        for (int i = 0; i < 8; i += 2)
            ok &= i >= m || ((g[i] & 1u) == 0 && g[i + 1] == g[i] + 1);
        return ok;
    }
    // A repeated entry breaks a pair.
    std::sort(first, last);
    for (Value* i = first; i < last; i += 2)
        if ((i[0] & 1u) != 0 || i[1] != i[0] + 1)
            return false;
    return true;
}

// Each block of the filed half-edges, grouped by its vertex (the bits of
// an entry above valueBits) and checked group by group; Value holds an
// entry's lower valueBits, Offset a block's length.
template <class Value, class Offset, class Entry>
bool pairedBlocks(const Entry* entries, const std::vector<std::uint64_t>& blockStart, int lowBits, int valueBits)
{
    const std::int64_t blocks = std::int64_t(blockStart.size()) - 1;
    const Entry valueMask = (Entry(1) << valueBits) - 1;
    bool closed = true;
#pragma omp parallel reduction(&& : closed)
    {
        std::vector<Offset> start;
        std::vector<Value> grouped;
#pragma omp for schedule(dynamic, 16)
        for (std::int64_t b = 0; b < blocks; ++b) {
            if (!closed)
                continue;
            const Entry* first = entries + blockStart[std::size_t(b)];
            const std::uint64_t m = blockStart[std::size_t(b) + 1] - blockStart[std::size_t(b)];
            start.assign((std::size_t(1) << lowBits) + 1, 0);
            for (std::uint64_t i = 0; i < m; ++i)
                ++start[std::size_t(first[i] >> valueBits) + 1];
            for (std::size_t k = 1; k < start.size(); ++k)
                start[k] += start[k - 1];
            grouped.resize(std::size_t(m));
            for (std::uint64_t i = 0; i < m; ++i)
                grouped[start[std::size_t(first[i] >> valueBits)]++] = Value(first[i] & valueMask);
            // start[k] is now the end of vertex k's group.
            Offset from = 0;
            for (std::size_t k = 0; k + 1 < start.size() && closed; ++k) {
                closed = pairedGroup(grouped.data() + from, grouped.data() + start[k]);
                from = start[k];
            }
        }
    }
    return closed;
}

// How the half-edges are filed: an entry is the vertex within its block of
// 2^shift vertices above valueBits, then the group entry.
struct HalfEdgeFiling {
    int shift;
    int valueBits;
    std::int64_t slices; // of the volume sum, each its own compensated sum
    std::int64_t sliceGroup; // volume slices per slice of the filing
};

// The volume's sum and the check of the closed mesh with entries of type
// Entry; false in valid for a triangle with a bad or repeated index.
template <class Entry>
std::optional<double> filedClosedVolume(const StereoMesh::Matrix3Xd& vertices, const std::uint32_t* corners,
                                        std::int64_t triangleCount, const HalfEdgeFiling& filing)
{
    const std::uint64_t n = static_cast<std::uint64_t>(vertices.cols());
    const Eigen::Vector3d origin = vertices.col(std::min<Eigen::Index>(corners[0], Eigen::Index(n) - 1));
    const int shift = filing.shift;
    const std::size_t blocks = std::size_t(n >> shift) + 1;
    const std::int64_t slices = filing.slices;
    const std::int64_t fileSlices = (slices + filing.sliceGroup - 1) / filing.sliceGroup;
    const auto sliceBegin = [&](std::int64_t s) { return triangleCount * s / slices; };
    const auto fileBegin = [&](std::int64_t f) { return sliceBegin(std::min(slices, f * filing.sliceGroup)); };

    // counts[f * blocks + b]: the half-edges of filing slice f in block b,
    // then where slice f writes its first one of block b.
    std::vector<Entry> counts(std::size_t(fileSlices) * blocks, 0);
    std::vector<CompensatedSum> partial(static_cast<std::size_t>(slices));
    bool valid = true;
#pragma omp parallel for schedule(dynamic, 1) reduction(&& : valid)
    for (std::int64_t f = 0; f < fileSlices; ++f) {
        Entry* count = counts.data() + std::size_t(f) * blocks;
        for (std::int64_t s = f * filing.sliceGroup; s < std::min(slices, (f + 1) * filing.sliceGroup) && valid; ++s) {
            CompensatedSum sum;
            for (std::int64_t t = sliceBegin(s); t < sliceBegin(s + 1); ++t) {
                const std::uint32_t a = corners[3 * t], b = corners[3 * t + 1], c = corners[3 * t + 2];
                if (a >= n || b >= n || c >= n || a == b || b == c || c == a) {
                    valid = false;
                    break;
                }
                ++count[std::min(a, b) >> shift];
                ++count[std::min(b, c) >> shift];
                ++count[std::min(c, a) >> shift];
                const Eigen::Vector3d pa = vertices.col(a) - origin;
                const Eigen::Vector3d pb = vertices.col(b) - origin;
                const Eigen::Vector3d pc = vertices.col(c) - origin;
                sum.add(pa.dot(pb.cross(pc)));
            }
            partial[std::size_t(s)] = sum;
        }
    }
    if (!valid)
        return std::nullopt;
    std::vector<std::uint64_t> blockStart(blocks + 1, 0);
    std::uint64_t longestBlock = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint64_t at = blockStart[b];
        for (std::int64_t f = 0; f < fileSlices; ++f) {
            Entry& c = counts[std::size_t(f) * blocks + b];
            const std::uint64_t here = c;
            c = Entry(at);
            at += here;
        }
        blockStart[b + 1] = at;
        longestBlock = std::max(longestBlock, at - blockStart[b]);
    }

    const std::uint64_t halfEdges = std::uint64_t(3) * std::uint64_t(triangleCount);
    const int valueBits = filing.valueBits;
    VeskCore::ScratchArray<Entry> entries(halfEdges);
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t f = 0; f < fileSlices; ++f) {
        Entry* cursor = counts.data() + std::size_t(f) * blocks;
        const std::uint32_t lowMask = std::uint32_t((std::uint64_t(1) << shift) - 1);
        for (std::int64_t e = 3 * fileBegin(f); e < 3 * fileBegin(f + 1); ++e) {
            const std::uint32_t u = corners[e];
            const std::uint32_t v = corners[e % 3 == 2 ? e - 2 : e + 1];
            const std::uint32_t low = std::min(u, v);
            entries[cursor[low >> shift]++] =
                (Entry(low & lowMask) << valueBits) | (Entry(std::max(u, v)) << 1) | Entry(u > v);
        }
    }

    bool closed;
    if constexpr (sizeof(Entry) == 4) {
        closed = pairedBlocks<std::uint32_t, std::uint32_t>(entries.data(), blockStart, shift, valueBits);
    } else {
        // 32-bit groups while the entries and the blocks fit.
        const bool narrow = n < (std::uint64_t(1) << 31) && longestBlock < (std::uint64_t(1) << 32);
        closed = narrow ? pairedBlocks<std::uint32_t, std::uint32_t>(entries.data(), blockStart, shift, valueBits)
                        : pairedBlocks<std::uint64_t, std::uint64_t>(entries.data(), blockStart, shift, valueBits);
    }
    if (!closed)
        return std::nullopt;
    CompensatedSum total;
    for (const CompensatedSum& s : partial) {
        total.add(s.sum);
        total.add(s.carry);
    }
    return std::abs(total.value()) / 6.0;
}

// The exact volume when every edge joins exactly two triangles running
// along it in opposite directions, else nothing. Each half-edge (u, v) is
// filed under its smaller end as (larger end << 1 | u > v): the mesh is
// closed and oriented exactly when every vertex's group pairs up.
// The filing is a two-level radix sort without atomics: the triangles, cut
// into slices, are counted into blocks of consecutive vertices (the signed
// tetrahedra from a vertex of the mesh are summed in the same pass), then
// scattered by block, and each block, small enough for the cache, is
// grouped by vertex and checked on its own. An entry is 32 bits when the
// vertex within its block and the group entry fit (blocks of fewer
// vertices), else 64. The sum, compensated per slice of 1/256 of the
// triangles and added in slice order, depends neither on the thread count
// nor on the entries' width.
std::optional<double> closedMeshVolume(const StereoMesh::Matrix3Xd& vertices, const StereoMesh::IndexVector& triangles)
{
    const std::int64_t triangleCount = triangles.size() / 3;
    const std::uint64_t n = static_cast<std::uint64_t>(vertices.cols());
    if (triangleCount == 0 || triangles.size() % 3 != 0 || n < 4)
        return std::nullopt;
    const std::int64_t slices = std::min<std::int64_t>(triangleCount, 256);
    const std::uint64_t halfEdges = std::uint64_t(3) * std::uint64_t(triangleCount);

    // Blocks of 2^shift vertices, about 50 000 half-edges each.
    int shift = 0;
    while ((n >> shift) > 1024)
        ++shift;
    // Group entries (larger end << 1 | direction) take valueBits bits.
    int valueBits = 1;
    while (((n - 1) >> (valueBits - 1)) > 0)
        ++valueBits;
    const int narrowShift = std::min(shift, 32 - valueBits);
    const std::uint64_t narrowBlocks = (n >> std::max(narrowShift, 0)) + 1;
    if (narrowShift >= 1 && narrowBlocks <= (std::uint64_t(1) << 18) && halfEdges < (std::uint64_t(1) << 32)) {
        // Filing slices of whole volume slices, about 2^20 counts in all.
        const std::int64_t wanted = std::clamp<std::int64_t>(std::int64_t((std::uint64_t(1) << 20) / narrowBlocks),
                                                             16, 256);
        const std::int64_t group = (slices + wanted - 1) / wanted;
        return filedClosedVolume<std::uint32_t>(vertices, triangles.data(), triangleCount,
                                                {narrowShift, valueBits, slices, std::max<std::int64_t>(group, 1)});
    }
    return filedClosedVolume<std::uint64_t>(vertices, triangles.data(), triangleCount, {shift, 33, slices, 1});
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
        VeskCore::logLine("Mesh volume is ", volume);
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
    VeskCore::logLine("Mesh volume is ", r->getVolume());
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
