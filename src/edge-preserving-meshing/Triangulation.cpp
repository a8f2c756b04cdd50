/*
 * Keeps a list of tetrahedra and derives from it the faces that join neighbours. Edits empty the
 * face list, so updateConnectivity has to run before faces are used again; reorderTetrahedra
 * instead renumbers the existing faces when only the vertex order inside tetrahedra has changed.
 * Both can finish by appending infinite tetrahedra behind one-sided faces, which raises the
 * tetrahedron count. Larger loops may run on several threads, but the order of faces and sides
 * does not depend on how the work is split.
 */
#include "edge-preserving-meshing/Triangulation.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include "VeskCore/Assert.h"

#include <algorithm>
#include <array>
#include <limits>

namespace VeskQuillon {

const Tetrahedron& Triangulation::invalidTetrahedron()
{
    // A static object lets the caller hold a reference that stays valid after the return.
    static const Tetrahedron shared;
    VESK_FAIL("Triangulation::getTetrahedron - Invalid index.");
    return shared;
}

const Face& Triangulation::invalidFace()
{
    static const Face shared;
    VESK_FAIL("Triangulation::getFace - Invalid index.");
    return shared;
}

void Triangulation::addTetrahedron(const Tetrahedron& t)
{
    mTetrahedra.push_back(t);
    // Face sides store tetrahedron and local triangle numbers, so faces kept across an edit could
    // describe the old list.
    mFaces.clear();
}

void Triangulation::setTetrahedron(int i, const Tetrahedron& t)
{
    // A negative i becomes a huge unsigned value, so one comparison rejects both ends of the
    // range.
    VESK_CHECK(static_cast<std::size_t>(i) < mTetrahedra.size(), , "Triangulation::setTetrahedron - Invalid index.");
    mTetrahedra[static_cast<std::size_t>(i)] = t;
    mFaces.clear();
}

void Triangulation::setTetrahedra(std::vector<Tetrahedron> tetrahedra)
{
    mTetrahedra = std::move(tetrahedra);
    mFaces.clear();
}

void Triangulation::clear()
{
    mTetrahedra.clear();
    // clear keeps the capacity; shrink_to_fit asks for the memory to be given back too.
    mTetrahedra.shrink_to_fit();
    mFaces.clear();
    mFaces.shrink_to_fit();
}

double Triangulation::computeMaxLengthSide(const Eigen::Matrix3Xd& positions) const
{
    VESK_CHECK(!mTetrahedra.empty(), 0.0, "Triangulation::computeMaxLengthSide - Invalid triangulation.");
    double m = 0.0;
    for (const Tetrahedron& t : mTetrahedra)
        m = std::max(m, t.computeMaxLengthSide(positions));
    return m;
}

double Triangulation::computeMinLengthSide(const Eigen::Matrix3Xd& positions) const
{
    VESK_CHECK(!mTetrahedra.empty(), 0.0, "Triangulation::computeMinLengthSide - Invalid triangulation.");
    double m = std::numeric_limits<double>::max();
    for (const Tetrahedron& t : mTetrahedra)
        m = std::min(m, t.computeMinLengthSide(positions));
    return m;
}

double Triangulation::computeMeanLengthSide(const Eigen::Matrix3Xd& positions) const
{
    VESK_CHECK(!mTetrahedra.empty(), 0.0, "Triangulation::computeMeanLengthSide - Invalid triangulation.");
    const std::int64_t n = static_cast<std::int64_t>(mTetrahedra.size());
    double sum = 0.0;
#pragma omp parallel for reduction(+ : sum) schedule(static) if (n > kParallelMinimum)
    for (std::int64_t i = 0; i < n; ++i)
        sum += mTetrahedra[static_cast<std::size_t>(i)].computeSumLengthSides(positions);
    // An edge counts once for each tetrahedron that has it, so one shared by three tetrahedra
    // weighs three times in this mean.
    return sum / (6.0 * static_cast<double>(n));
}

double Triangulation::computeVolume(const Eigen::Matrix3Xd& positions) const
{
    VESK_CHECK(!mTetrahedra.empty(), 0.0, "Triangulation::computeVolume - Invalid triangulation.");
    double sum = 0.0;
    for (const Tetrahedron& t : mTetrahedra)
        sum += t.computeVolume(positions);
    return sum;
}

namespace {

// One local triangle of a tetrahedron, filed under its smallest vertex: the
// two larger vertices and (tetrahedron << 2 | local triangle).
struct FaceRecord {
    // The bucket supplies the smallest vertex, so equal keys inside one bucket mean the same face;
    // the tag then orders its sides.
    std::uint64_t key; // k1 << 32 | k2
    std::uint32_t tag;
    bool operator<(const FaceRecord& o) const { return key < o.key || (key == o.key && tag < o.tag); }
};

} // namespace

// Groups equal triangles by a counting sort on the smallest vertex and a sort inside each bucket.
// Tetrahedra 0, 1, 2, 3 and 1, 2, 3, 4 give eight records, 3, 4 and 1 in the first three buckets,
// and seven faces, because 1, 2, 3 occurs twice.
void Triangulation::updateConnectivity(bool closeBoundary)
{
    mFaces.clear();
    const std::size_t T = mTetrahedra.size();
    // The tag has 30 bits for the tetrahedron and 2 for the local triangle. The limit also keeps
    // the record count, at most four per tetrahedron, within 32 bits.
    VESK_THROW_CHECK(T < (std::size_t(1) << 30), "Triangulation::updateConnectivity - too many tetrahedra");

    // The valid local triangles, sorted ascending by vertex, bucketed by the
    // smallest vertex, on every thread: a bucket's records are sorted
    // completely below, so the order they are filled in does not matter.
    const std::int64_t count = static_cast<std::int64_t>(T);
    std::int64_t maxVertex = -1;
#pragma omp parallel for schedule(static) reduction(max : maxVertex) if (count > kParallelMinimum)
    for (std::int64_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            maxVertex = std::max<std::int64_t>(maxVertex, mTetrahedra[std::size_t(i)][k]);
    // Without tetrahedra maxVertex stays -1, which gives zero buckets and no faces.
    const std::size_t buckets = static_cast<std::size_t>(maxVertex + 1);
    std::vector<std::uint32_t> start(buckets + 1, 0);
    const auto forEachTriangle = [&](auto&& visit) {
#pragma omp parallel for schedule(static) if (count > kParallelMinimum)
        for (std::int64_t i = 0; i < count; ++i) {
            const Tetrahedron& t = mTetrahedra[std::size_t(i)];
            // An infinite tetrahedron contributes just its local triangle 0.
            const int sides = t.isInfinite() ? 1 : 4;
            for (int j = 0; j < sides; ++j) {
                const Triangle tri = t.getTriangle(j);
                if (!tri.isValid())
                    continue;
                std::uint32_t k[3] = {std::uint32_t(tri[0]), std::uint32_t(tri[1]), std::uint32_t(tri[2])};
                if (k[0] > k[1])
                    std::swap(k[0], k[1]);
                if (k[1] > k[2])
                    std::swap(k[1], k[2]);
                if (k[0] > k[1])
                    std::swap(k[0], k[1]);
                visit(k, static_cast<std::uint32_t>(std::size_t(i) << 2 | std::size_t(j)));
            }
        }
    };
    forEachTriangle([&](const std::uint32_t* k, std::uint32_t) {
        // Counting one slot higher lets the running sum below turn start[b] into the first record
        // of bucket b: counts 3, 4, 1, 0, 0 become 0, 3, 7, 8, 8, 8. The add is atomic because
        // threads can meet in one bucket.
        __atomic_fetch_add(&start[k[0] + 1], 1u, __ATOMIC_RELAXED);
    });
    for (std::size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    std::vector<FaceRecord> records(start[buckets]);
    {
        // A copy serves as the write cursors, since start is still needed for the bucket bounds.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        forEachTriangle([&](const std::uint32_t* k, std::uint32_t tag) {
            // The add returns the old cursor, so no two records get the same slot.
            records[__atomic_fetch_add(&fill[k[0]], 1u, __ATOMIC_RELAXED)] =
                FaceRecord{std::uint64_t(k[1]) << 32 | k[2], tag};
        });
    }

    // Sort each bucket; count its faces (runs of one key).
    std::vector<std::uint32_t> faceStart(buckets + 1, 0);
    const std::int64_t nb = static_cast<std::int64_t>(buckets);
#pragma omp parallel for schedule(dynamic, 4096) if (nb > kParallelMinimum)
    for (std::int64_t b = 0; b < nb; ++b) {
        FaceRecord* first = records.data() + start[b];
        FaceRecord* last = records.data() + start[b + 1];
        std::sort(first, last);
        std::uint32_t runs = 0;
        for (FaceRecord* r = first; r != last; ++r)
            if (r == first || r->key != r[-1].key)
                ++runs;
        faceStart[b + 1] = runs;
    }
    for (std::size_t b = 0; b < buckets; ++b)
        faceStart[b + 1] += faceStart[b];
    mFaces.resize(faceStart[buckets]);
    // char, not bool: vector<bool> packs flags together, and threads setting neighbouring buckets
    // would race.
    std::vector<char> complex(buckets, 0);
#pragma omp parallel for schedule(dynamic, 4096) if (nb > kParallelMinimum)
    for (std::int64_t b = 0; b < nb; ++b) {
        // Having counted the runs first, each bucket owns a separate range of mFaces and can fill
        // it without locks.
        std::size_t f = faceStart[b];
        const FaceRecord* first = records.data() + start[b];
        const FaceRecord* last = records.data() + start[b + 1];
        for (const FaceRecord* r = first; r != last; ++r) {
            if (r != first && r->key != r[-1].key)
                ++f;
            Face& face = mFaces[f];
            // A face takes two sides; a further record with the same key just flags the bucket, to
            // be reported after the parallel loop.
            if (face.getSideInfoCount() == 2)
                complex[b] = 1;
            else
                face.pushSideInfo(std::int32_t(r->tag >> 2), std::int32_t(r->tag & 3u));
        }
    }
    // The refused third sides, in face order.
    for (std::size_t b = 0; b < buckets; ++b) {
        if (!complex[b])
            continue;
        std::size_t run = 0;
        for (std::uint32_t r = start[b]; r < start[b + 1]; ++r) {
            if (r > start[b] && records[r].key != records[r - 1].key)
                run = 0;
            if (++run >= 3)
                VESK_FAIL("Triangulation::updateConnectivity - Invalid face [%zu, %u, %u]", b,
                          static_cast<unsigned>(records[r].key >> 32),
                          static_cast<unsigned>(records[r].key & 0xFFFFFFFFu));
        }
    }
    // Gives up the records before closeBoundaryFaces makes mTetrahedra grow.
    records.clear();
    records.shrink_to_fit();

    if (closeBoundary)
        closeBoundaryFaces();
}

void Triangulation::closeBoundaryFaces()
{
    const std::size_t F = mFaces.size();
    for (std::size_t f = 0; f < F; ++f) {
        Face& face = mFaces[f];
        if (face.getSideInfoCount() != 1)
            continue;
        // t is a copy, because emplace_back below may move the tetrahedra in memory.
        const Triangle t = mTetrahedra[std::size_t(face.getTetrahedronIdx(0))].getTriangle(face.getTriangleIdx(0));
        // Swapping the last two vertices reverses the orientation, so the new tetrahedron holds
        // the face as seen from its other side.
        mTetrahedra.emplace_back(Triangle(t[0], t[2], t[1]));
        face.pushSideInfo(static_cast<std::int32_t>(mTetrahedra.size() - 1), 0);
    }
}

namespace {

// The four vertices of a, sorted; all -1 when two are the same.
std::array<std::int32_t, 4> sortedCorners(const Tetrahedron& a)
{
    std::array<std::int32_t, 4> v = {a[0], a[1], a[2], a[3]};
    std::sort(v.begin(), v.end());
    // An infinite tetrahedron passes this test with its -1 sorted to the front: 4, 7, 2, -1 gives
    // -1, 2, 4, 7.
    if (v[0] == v[1] || v[1] == v[2] || v[2] == v[3])
        v.fill(-1);
    return v;
}

} // namespace

bool Triangulation::reorderTetrahedra(std::vector<Tetrahedron>& reordered, bool closeBoundary)
{
    if (mFaces.empty() || reordered.size() != mTetrahedra.size())
        return false;
    const std::int64_t T = static_cast<std::int64_t>(mTetrahedra.size());
    bool same = true;
#pragma omp parallel for schedule(static) reduction(&& : same) if (T > kParallelMinimum)
    for (std::int64_t i = 0; i < T; ++i) {
        const Tetrahedron& a = mTetrahedra[std::size_t(i)];
        const Tetrahedron& b = reordered[std::size_t(i)];
        const std::array<std::int32_t, 4> corners = sortedCorners(a);
        // corners[3] is -1 when a vertex repeats; without that test two such tetrahedra would
        // compare equal even if their vertices differ.
        same = same && corners[3] != -1 && a.isInfinite() == b.isInfinite() && corners == sortedCorners(b);
    }
    if (!same)
        return false;
    // A side's local triangle is the one opposite the same vertex.
    const std::int64_t F = static_cast<std::int64_t>(mFaces.size());
#pragma omp parallel for schedule(static) if (F > kParallelMinimum)
    for (std::int64_t f = 0; f < F; ++f) {
        const Face& face = mFaces[std::size_t(f)];
        Face renumbered;
        for (int s = 0; s < face.getSideInfoCount(); ++s) {
            const std::int32_t t = face.getTetrahedronIdx(s);
            const std::int32_t v = mTetrahedra[std::size_t(t)].getIdxOppositeToTriangle(face.getTriangleIdx(s));
            const Tetrahedron& b = reordered[std::size_t(t)];
            // Local triangle 3 - k lies opposite vertex k. If v is 9 and b is 4, 9, 2, 7, the
            // search stops at k = 1 and the side becomes triangle 2.
            int k = 3;
            while (k > 0 && b[k] != v)
                --k;
            renumbered.pushSideInfo(t, 3 - k);
        }
        mFaces[std::size_t(f)] = renumbered;
    }
    // The swap comes after the loop, which still reads the old vertex order, and leaves the old
    // tetrahedra in reordered.
    mTetrahedra.swap(reordered);
    if (closeBoundary)
        closeBoundaryFaces();
    return true;
}

} // namespace VeskQuillon
