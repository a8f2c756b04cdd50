#include "edge-preserving-meshing/TriangulationHelper.h"

#include "edge-preserving-meshing/Triangulation.h"

#include "edge-preserving-meshing/MeshingConstants.h"

#include "VeskCore/Assert.h"

namespace VeskQuillon {

void TriangulationHelper::clear()
{
    mFlags = 0;
    mTetrahedraToFaces.clear();
    mVerticesToFaces.clear();
    mTriangles.resize(3, 0);
    mNormals.resize(3, 0);
    mLocalFaces.resize(4, 0);
}

bool TriangulationHelper::init(const Triangulation& triangulation, const Eigen::Matrix3Xd& positions, int flags)
{
    clear();
    VESK_CHECK(triangulation.getFacesCount() > 0 && triangulation.getTetrahedraCount() > 0, false,
               "TriangulationHelper::init - Invalid triangulation.");
    mFlags = flags;
    const std::vector<Face>& faces = triangulation.getFaces();
    const std::vector<Tetrahedron>& tets = triangulation.getTetrahedra();
    const std::int64_t F = static_cast<std::int64_t>(faces.size());

    if (flags & TetrahedraToFaces) {
        mTetrahedraToFaces.reset(tets.size());
        for (const Face& f : faces)
            for (int s = 0; s < f.getSideInfoCount(); ++s)
                mTetrahedraToFaces.count(std::size_t(f.getTetrahedronIdx(s)));
        mTetrahedraToFaces.allocate();
        for (std::int64_t i = 0; i < F; ++i) {
            const Face& f = faces[std::size_t(i)];
            for (int s = 0; s < f.getSideInfoCount(); ++s)
                mTetrahedraToFaces.append(std::size_t(f.getTetrahedronIdx(s)), std::int32_t(i));
        }
        mTetrahedraToFaces.finish();
    }
    if (flags & VerticesToFaces) {
        const std::size_t V = static_cast<std::size_t>(positions.cols());
        const auto opposite = [&](const Face& f, int s) -> std::int32_t {
            const Tetrahedron& t = tets[std::size_t(f.getTetrahedronIdx(s))];
            if (t.isInfinite())
                return -1;
            const std::int32_t v = t.getIdxOppositeToTriangle(f.getTriangleIdx(s));
            return static_cast<std::size_t>(v) < V ? v : -1;
        };
        mVerticesToFaces.reset(V);
        for (const Face& f : faces)
            for (int s = 0; s < f.getSideInfoCount(); ++s) {
                const std::int32_t v = opposite(f, s);
                if (v >= 0)
                    mVerticesToFaces.count(std::size_t(v));
            }
        mVerticesToFaces.allocate();
        for (std::int64_t i = 0; i < F; ++i) {
            const Face& f = faces[std::size_t(i)];
            for (int s = 0; s < f.getSideInfoCount(); ++s) {
                const std::int32_t v = opposite(f, s);
                if (v >= 0)
                    mVerticesToFaces.append(std::size_t(v), std::int32_t(i));
            }
        }
        mVerticesToFaces.finish();
    }
    if (flags & LocalFaces) {
        mLocalFaces.setConstant(4, Eigen::Index(tets.size()), -1);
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
            if (f.getSideInfoCount() == 0)
                continue;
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

const TriangulationHelper::LocalFaceMatrix& TriangulationHelper::getLocalFaces() const
{
    VESK_ASSERT(mFlags & LocalFaces, "TriangulationHelper::getLocalFaces - Information not available.");
    return mLocalFaces;
}

} // namespace VeskQuillon
