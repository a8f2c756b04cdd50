/*
 * Extends a set of stereo points with new ones taken from a surface meshed through them; the input
 * points are neither moved nor removed. Positions, camera centres and weighted visibility feed a
 * reconstructor, whose surface is trimmed, smoothed and then subdivided. Vertices created by the
 * subdivision are candidates, and a candidate is appended if it lies close to an input point and
 * projects into one of that point's cameras. This relies on the densifier placing new vertices
 * after those already in the mesh. Each early return leaves the point set as it was.
 */
#include "VeskBramor/SurfaceDensification.h"

#include <map>
#include <utility>

#include "DozuViD/Camera.h"
#include "VeskBramor/MeshTrimming.h"
#include "VeskBramor/VolumePoint.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Math/MeshDensifier.h"
#include "VeskCore/Math/MeshLaplacianFilter.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "edge-preserving-meshing/Reconstructor.h"

namespace VeskBramor {

VeskQuillon::ReconstructorParameters stereoReconstructorParameters()
{
    VeskQuillon::ReconstructorParameters p;
    p.cachePrefix.clear();
    p.debugPrefix.clear();
    p.verbosity = 1;
    p.keepLargestComponent = false;
    p.joggle = false;
    // Millions of points: the triangulation on every thread. The fused
    // points are far from general position, where qhull's merges take
    // seconds for tens of thousands of them: qhull only for small sets.
    p.parallelTriangulation = true;
    p.parallelTriangulationMinPoints = 10000;
    p.sigmaFactor = 0.0;
    p.visibilityWeight = 1.0;
    p.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    p.qualityWeights(0, 1) = 0.2;
    return p;
}

// Every camera must be non-null with a centre of at least three elements, as they are dereferenced
// unchecked. The progress callback may be empty for the direct call made here.
void densifyStereoPoints(const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& cameras,
                         std::vector<VolumePoint>& points, float spacing, const std::function<void()>& progress)
{
    // The reconstructor's stages, the smoothing's five iterations, the
    // densifier's passes (a few) and the acceptance.
    static_assert(kDensificationProgressCalls >= VeskQuillon::Reconstructor::kProgressStages + 5 + 8 + 1,
                  "the densification's progress calls");
    const Eigen::Index n = static_cast<Eigen::Index>(points.size());
    if (n == 0 || cameras.empty())
        return;
    Eigen::MatrixXd positions(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
        positions.col(i) << points[i].x, points[i].y, points[i].z;
    Eigen::MatrixXd centres(3, static_cast<Eigen::Index>(cameras.size()));
    std::map<const DozuViD::Camera*, std::uint16_t> index;
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        centres.col(static_cast<Eigen::Index>(c)) = cameras[c]->getCenter().head<3>();
        index[cameras[c].get()] = static_cast<std::uint16_t>(c);
    }
    std::vector<VeskQuillon::VisibilityList> visibility(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Confidence scales each view's weight, and a confidence of zero or less counts as 1: a
        // weight of 0.5 becomes 1.5 at confidence 3 and stays 0.5 at confidence 0.
        const float factor = points[i].confidence > 0.0f ? points[i].confidence : 1.0f;
        for (const auto& entry : points[i].visibility) {
            // Views from cameras outside the given list are dropped, since they have no column in
            // centres.
            const auto it = index.find(entry.first);
            if (it != index.end())
                visibility[i].push_back({it->second, entry.second * factor});
        }
    }
    const VeskQuillon::ReconstructorParameters parameters = stereoReconstructorParameters();
    VeskQuillon::Reconstructor reconstructor(parameters, positions, centres, std::move(visibility));
    reconstructor.setProgressCallback(progress);
    reconstructor.extractSurface();

    const float accept = 10.0f * spacing;
    // Squared because it is compared with the squared distance from the tree: a spacing of 0.02
    // accepts up to 0.2, which is 0.04 squared.
    const float accept2 = accept * accept;
    // Limits the mesh to ten vertices per input point, so 50000 points allow 500000. A surface
    // that already has that many leaves no room to densify.
    const std::uint32_t cap = static_cast<std::uint32_t>(10 * n);
    Eigen::MatrixXi triangles = reconstructor.getTriangles();
    Eigen::MatrixXf vertices = reconstructor.getVertices().cast<float>();
    if (vertices.cols() >= static_cast<Eigen::Index>(cap) || triangles.cols() == 0)
        return;
    removeInvalidTriangles(triangles, vertices);
    trimLongEdgeTriangles(triangles, vertices, 10.0f);
    // Counted after trimming, which can change the vertices. Columns from kept onwards in the
    // densified mesh are the new ones.
    const Eigen::Index kept = vertices.cols();
    if (triangles.cols() == 0)
        return;
    VeskCore::Mesh mesh(vertices, triangles);
    {
        // Smoothing comes before the subdivision, so that new vertices are placed on the smoothed
        // surface. The moved original vertices themselves are never appended.
        VeskCore::MeshLaplacianFilter smoothing(mesh);
        smoothing.setIterationCallback(progress);
        smoothing.apply(5, 180.0f);
    }
    {
        VeskCore::MeshDensifier densifier(mesh);
        densifier.setPassCallback(progress);
        densifier.applyMaxEdgeLength(spacing, cap);
    }
    const Eigen::MatrixXf all = VeskCore::meshVertices(mesh);
    if (all.cols() <= kept)
        return;
    const Eigen::Index candidates = all.cols() - kept;

    Eigen::MatrixXf inputPositions = positions.cast<float>();
    VeskCore::NFKdTree<float, 3> tree(inputPositions, 10);
    // Decided in parallel, appended in candidate order: the result does not
    // depend on the threads' timing.
    std::vector<char> accepted(static_cast<std::size_t>(candidates), 0);
#pragma omp parallel for schedule(static)
    // The flags are chars and not a vector<bool>, whose packed bits would make threads writing
    // neighbouring flags race.
    for (Eigen::Index c = 0; c < candidates; ++c) {
        const Eigen::Vector3f q = all.col(kept + c);
        std::vector<float> d2(1);
        std::vector<std::uint64_t> nearest(1);
        if (VeskCore::computeKNN(tree, q.data(), d2, nearest, 1, 0.0f, true) != 1)
            continue;
        // Tree indices equal indices into points, which holds because points does not grow until
        // this loop has ended.
        const VolumePoint& p = points[static_cast<std::size_t>(nearest[0])];
        // Written as a negated comparison so that a NaN distance is rejected too. A candidate
        // whose nearest point is a halo point is refused at any distance.
        if (!(accept2 > d2[0]) || p.confidence == VolumePoint::kHaloConfidence)
            continue;
        // One accepting camera is enough, and only cameras that saw the nearest input point are
        // tried.
        for (const auto& entry : p.visibility) {
            Eigen::Vector2d pixel;
            if (entry.first && entry.first->projectPoint(q.cast<double>(), pixel, false)) {
                accepted[static_cast<std::size_t>(c)] = 1;
                break;
            }
        }
    }
    if (progress)
        progress();
    // Room for the case that all candidates are accepted, so the appending loop never reallocates.
    points.reserve(points.size() + static_cast<std::size_t>(candidates));
    for (Eigen::Index c = 0; c < candidates; ++c)
        if (accepted[static_cast<std::size_t>(c)]) {
            VolumePoint p;
            p.x = all(0, kept + c);
            p.y = all(1, kept + c);
            p.z = all(2, kept + c);
            p.confidence = 0.0f;
            points.push_back(std::move(p));
        }
}

} // namespace VeskBramor
