// The enclosed volume of the dense mesh (exact for a closed, consistently
// oriented mesh, else through a closed surface around its vertices from the
// edge-preserving mesher), and the watertight rebuild.
#include "VeskBramor/StereoMesh.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "edge-preserving-meshing/Reconstructor.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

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

// True when every edge joins exactly two triangles that run along it in
// opposite directions: each directed edge (u, v) occurs once and so does
// (v, u). The directed edges are grouped by their start vertex, so that
// each test reads two short lists.
bool closedAndOriented(Eigen::Index vertexCount, const StereoMesh::IndexVector& triangles)
{
    const std::int64_t edgeCount = triangles.size();
    if (edgeCount == 0 || edgeCount % 3 != 0)
        return false;
    const std::uint32_t n = static_cast<std::uint32_t>(vertexCount);
    const std::uint32_t* corners = triangles.data();
    // Out-degrees, then the start of each vertex's list; the lists are
    // filled in any order, which the tests below do not depend on.
    std::vector<std::uint32_t> start(std::size_t(n) + 1, 0);
    bool inRange = true;
#pragma omp parallel for schedule(static) reduction(&& : inRange)
    for (std::int64_t e = 0; e < edgeCount; ++e) {
        const std::uint32_t u = corners[e];
        if (u >= n) {
            inRange = false;
            continue;
        }
#pragma omp atomic
        ++start[u + 1];
    }
    if (!inRange)
        return false;
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    std::vector<std::uint32_t> ends(static_cast<std::size_t>(edgeCount));
#pragma omp parallel for schedule(static)
    for (std::int64_t e = 0; e < edgeCount; ++e) {
        const std::uint32_t u = corners[e];
        const std::uint32_t v = corners[e % 3 == 2 ? e - 2 : e + 1];
        std::uint32_t slot;
#pragma omp atomic capture
        slot = fill[u]++;
        ends[slot] = v;
    }
    fill = {};
    bool ok = true;
#pragma omp parallel for schedule(static, 4096) reduction(&& : ok)
    for (std::int64_t u = 0; u < std::int64_t(n); ++u) {
        if (!ok)
            continue;
        for (std::uint32_t i = start[u]; i < start[u + 1] && ok; ++i) {
            const std::uint32_t v = ends[i];
            if (v == std::uint32_t(u))
                ok = false;
            for (std::uint32_t j = start[u]; j < i && ok; ++j)
                ok = ends[j] != v;
            int back = 0;
            for (std::uint32_t j = start[v]; j < start[v + 1]; ++j)
                back += ends[j] == std::uint32_t(u);
            ok = ok && back == 1;
        }
    }
    return ok;
}

// The signed volume of the tetrahedra from a point inside the box of the
// vertices to each triangle: the enclosed volume of a closed mesh,
// negative when its triangles face inwards.
double signedTetrahedraVolume(const Eigen::Matrix3Xd& vertices, const StereoMesh::IndexVector& triangles)
{
    const Eigen::Vector3d origin = 0.5 * (vertices.rowwise().minCoeff() + vertices.rowwise().maxCoeff());
    const std::int64_t count = triangles.size() / 3;
    double sum = 0.0;
#pragma omp parallel for schedule(static) reduction(+ : sum)
    for (std::int64_t t = 0; t < count; ++t) {
        const Eigen::Vector3d a = vertices.col(triangles(3 * t)) - origin;
        const Eigen::Vector3d b = vertices.col(triangles(3 * t + 1)) - origin;
        const Eigen::Vector3d c = vertices.col(triangles(3 * t + 2)) - origin;
        sum += a.dot(b.cross(c));
    }
    return sum / 6.0;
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

double StereoMesh::computeVolume(Eigen::MatrixXd& outVertices, IndexVector& outTriangles,
                                 bool usedShapeFromSilhouette, std::int32_t maxPoints,
                                 std::vector<std::uint32_t>& outOrigins) const
{
    VESK_CHECK(hasVisibility(), 0.0, "Trying to call the method on a mesh without a valid visibility");
    if (closedAndOriented(mVertices.cols(), mTriangles)) {
        // The mesh is its own closed surface.
        const double volume = std::abs(signedTetrahedraVolume(mVertices, mTriangles));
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
