/*
 * Turns the face records of a triangulation around into face lists per tetrahedron and per vertex,
 * and into matrices with one column per face or tetrahedron. init empties every table, then fills
 * those whose flag bits are set, and the getters test the same bits. Both kinds of list go through
 * buildFaceLists, which counts, allocates and fills in separate passes over the faces.
 */
#include "edge-preserving-meshing/TriangulationHelper.h"

#include "edge-preserving-meshing/Triangulation.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include "VeskCore/Assert.h"

namespace VeskQuillon {

// Flags and tables are dropped together, so hasInformation stays in step with the contents. The
// matrices keep their fixed row count and go to zero columns.
void TriangulationHelper::clear()
{
    mFlags = 0;
    mTetrahedraToFaces.clear();
    mVerticesToFaces.clear();
    mTriangles.resize(3, 0);
    mNormals.resize(3, 0);
    mLocalFaces.resize(4, 0);
}

namespace {

// Lists of face indices, each in ascending order: face i joins the lists
// sides(i, lists) names in lists[0] and lists[1] (-1: none), on every
// thread for many faces.
template <class Sides>
void buildFaceLists(IndexLists& table, std::size_t count, std::int64_t F, Sides&& sides)
{
    table.reset(count);
    // Counting and filling share this filter, so sides must name the same lists in both passes, or
    // the counts would not match the entries appended.
    const auto each = [&](std::int64_t i, auto&& use) {
        std::int32_t lists[2] = {-1, -1};
        sides(i, lists);
        for (std::int32_t l : lists)
            if (l >= 0 && std::size_t(l) < count)
                use(std::size_t(l));
    };
    if (F <= kParallelMinimum) {
        for (std::int64_t i = 0; i < F; ++i)
            each(i, [&](std::size_t l) { table.count(l); });
        table.allocate();
        for (std::int64_t i = 0; i < F; ++i)
            each(i, [&](std::size_t l) { table.append(l, std::int32_t(i)); });
    } else {
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < F; ++i)
            each(i, [&](std::size_t l) { table.countShared(l); });
        // The loop above ends in a barrier, so every thread's counts are in before space is laid
        // out.
        table.allocate();
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < F; ++i)
            each(i, [&](std::size_t l) { table.appendShared(l, std::int32_t(i)); });
        // Threads append in no fixed order; sorting restores the order the serial branch gets from
        // its ascending loop.
        table.sortAscending();
    }
    table.finish();
}

} // namespace

bool TriangulationHelper::init(const Triangulation& triangulation, const Eigen::Matrix3Xd& positions, int flags)
{
    // Clearing before the check means a failed init leaves no flag set and no table of an earlier
    // triangulation.
    clear();
    VESK_CHECK(triangulation.getFacesCount() > 0 && triangulation.getTetrahedraCount() > 0, false,
               "TriangulationHelper::init - Invalid triangulation.");
    mFlags = flags;
    const std::vector<Face>& faces = triangulation.getFaces();
    const std::vector<Tetrahedron>& tets = triangulation.getTetrahedra();
    const std::int64_t F = static_cast<std::int64_t>(faces.size());

    if (flags & TetrahedraToFaces) {
        buildFaceLists(mTetrahedraToFaces, tets.size(), F, [&](std::int64_t i, std::int32_t* lists) {
            const Face& f = faces[std::size_t(i)];
            // A face with one side leaves the second entry at -1 and so joins a single list.
            for (int s = 0; s < f.getSideInfoCount(); ++s)
                lists[s] = f.getTetrahedronIdx(s);
        });
    }
    if (flags & VerticesToFaces) {
        const std::size_t V = static_cast<std::size_t>(positions.cols());
        // The corner of the side's tetrahedron that is not on the face. If triangle 1 2 3
        // separates finite tetrahedra 0 1 2 3 and 1 2 3 4, the face joins the lists of vertices 0
        // and 4.
        const auto opposite = [&](const Face& f, int s) -> std::int32_t {
            const Tetrahedron& t = tets[std::size_t(f.getTetrahedronIdx(s))];
            if (t.isInfinite())
                return -1;
            const std::int32_t v = t.getIdxOppositeToTriangle(f.getTriangleIdx(s));
            // The cast turns a negative index into a huge one, so one comparison rejects both ends
            // of the range.
            return static_cast<std::size_t>(v) < V ? v : -1;
        };
        buildFaceLists(mVerticesToFaces, V, F, [&](std::int64_t i, std::int32_t* lists) {
            const Face& f = faces[std::size_t(i)];
            for (int s = 0; s < f.getSideInfoCount(); ++s)
                lists[s] = opposite(f, s);
        });
    }
    if (flags & LocalFaces) {
        mLocalFaces.setConstant(4, Eigen::Index(tets.size()), -1);
        // Each slot belongs to one side of one face.
#pragma omp parallel for schedule(static) if (F > kParallelMinimum)
        for (std::int64_t i = 0; i < F; ++i) {
            const Face& f = faces[std::size_t(i)];
            for (int s = 0; s < f.getSideInfoCount(); ++s)
                if (f.getTriangleIdx(s) < 4 && std::size_t(f.getTetrahedronIdx(s)) < tets.size())
                    mLocalFaces(f.getTriangleIdx(s), f.getTetrahedronIdx(s)) = std::int32_t(i);
        }
    }
    if (flags & (Triangles | Normals)) {
        if (flags & Triangles)
            mTriangles.setZero(3, F);
        if (flags & Normals)
            mNormals.setZero(3, F);
#pragma omp parallel for schedule(static) if (F > kParallelMinimum)
        for (std::int64_t i = 0; i < F; ++i) {
            const Face& f = faces[std::size_t(i)];
            // Without a side there is no tetrahedron to read the corners from; the columns keep
            // the zeros set above.
            if (f.getSideInfoCount() == 0)
                continue;
            // Always side 0, because TriangulationPicker::updateResult negates the normal for
            // crossings on side 1.
            const Triangle t = tets[std::size_t(f.getTetrahedronIdx(0))].getTriangle(f.getTriangleIdx(0));
            if (flags & Triangles)
                mTriangles.col(i) << t[0], t[1], t[2];
            if (flags & Normals)
                mNormals.col(i) = t.computeNormal(positions);
        }
    }
    return true;
}

const IndexLists& TriangulationHelper::getTetrahedraToFaces() const
{
    VESK_ASSERT(mFlags & TetrahedraToFaces, "TriangulationHelper::getTetrahedraToFaces - Information not available.");
    // This is a reference to the member: a later clear or init changes what the caller holds.
    return mTetrahedraToFaces;
}

const IndexLists& TriangulationHelper::getVerticesToFaces() const
{
    VESK_ASSERT(mFlags & VerticesToFaces, "TriangulationHelper::getVerticesToFaces - Information not available.");
    return mVerticesToFaces;
}

const TriangulationHelper::TriangleMatrix& TriangulationHelper::getTriangles() const
{
    VESK_ASSERT(mFlags & Triangles, "TriangulationHelper::getTriangles - Information not available.");
    return mTriangles;
}

const Eigen::Matrix3Xd& TriangulationHelper::getNormals() const
{
    VESK_ASSERT(mFlags & Normals, "TriangulationHelper::getNormals - Information not available.");
    return mNormals;
}

// Row is the local triangle, column the tetrahedron. TriangulationPicker compares the column count
// with the number of tetrahedra to decide whether it can trace.
const TriangulationHelper::LocalFaceMatrix& TriangulationHelper::getLocalFaces() const
{
    VESK_ASSERT(mFlags & LocalFaces, "TriangulationHelper::getLocalFaces - Information not available.");
    return mLocalFaces;
}

} // namespace VeskQuillon
