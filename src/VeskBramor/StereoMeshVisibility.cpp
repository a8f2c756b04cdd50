// Visibility of the dense mesh's vertices: per-camera depth buffers (on a
// decimated proxy for large meshes) or hidden-point removal by convex hulls.
#include "VeskBramor/StereoMesh.h"

#include <Eigen/Geometry>

#include "VeskBramor/StereoMeshExactVisibilityWorker.h"
#include "VeskCore/Assert.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshDecimator.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/QHull/QHullInterface.h"
#include "VeskCore/Threads/WorkerThreadPool.h"

#include <algorithm>
#include <cmath>

namespace VeskBramor {

// Works on the mesh itself or on a decimated proxy, gives every working vertex its own camera
// list, and finally points each original vertex at one of those lists through mVertexGroups.
void StereoMesh::updateVisibility(std::int32_t maxVertices)
{
    VeskCore::logLine("Updating visibility.");
    VESK_CHECK(!mCameras.empty(), , "Camera vector not present");
    const Eigen::Index n = mVertices.cols();
    Eigen::MatrixXd working = mVertices;
    Eigen::VectorXi triangles = mTriangles.cast<int>();
    bool proxy = false;
    // A negative limit turns decimation off, and so does a limit equal to the vertex count.
    if (maxVertices >= 0 && static_cast<Eigen::Index>(maxVertices) < n) {
        VeskCore::Mesh mesh;
        Eigen::Vector3d centre;
        double s = 1.0;
        toWorkingMesh(mesh, centre, s);
        MeshDecimator(mesh).apply(static_cast<std::uint32_t>(maxVertices), 30.0f, 60.0f);
        const Eigen::MatrixXf p = VeskCore::meshVertices(mesh);
        // Undoes the centring and scaling of the working mesh, so the proxy lies in the cameras'
        // coordinates again.
        working = (p.cast<double>() / s).colwise() + centre;
        const VeskCore::Mesh::IndexMatrix faces = VeskCore::meshTriangles(mesh);
        triangles = Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>>(faces.data(), faces.size())
                        .cast<int>();
        proxy = true;
    }
    const Eigen::Index m = working.cols();

    // From here to the end of the run the lists are indexed by working vertex (m of them), not by
    // original vertex (n).
    mVertexGroups.clear();
    VisibilityGroup all(mCameras.size());
    for (std::size_t c = 0; c < all.size(); ++c)
        all[c] = static_cast<std::uint16_t>(c);
    // Every list starts with all camera indices and must have its final size before the workers
    // get the pointer to it.
    mVisibilityGroups.assign(static_cast<std::size_t>(m), all);

    const Eigen::Index f = triangles.size() / 3;
    Eigen::MatrixXf normals(3, f);
    for (Eigen::Index k = 0; k < f; ++k) {
        const Eigen::Index a = triangles(3 * k), b = triangles(3 * k + 1), c = triangles(3 * k + 2);
        if (a < 0 || b < 0 || c < 0 || a >= m || b >= m || c >= m) {
            // A triangle with an index out of range keeps its column, with a zero normal, so
            // normals stay aligned with the triangles.
            normals.col(k).setZero();
            continue;
        }
        // The corner order sets the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives (0, 0, 1).
        const Eigen::Vector3d nm =
            Eigen::Vector3d(working.col(b) - working.col(a)).cross(Eigen::Vector3d(working.col(c) - working.col(a)));
        normals.col(k) = (nm / nm.norm()).cast<float>();
    }

    VeskCore::WorkerThreadPool pool(VeskCore::WorkerThreadPool::Schedule::Static);
    for (std::size_t c = 0; c < mCameras.size(); ++c) {
        auto* worker = new StereoMeshExactVisibilityWorker(mCameras[c], static_cast<std::int32_t>(c), working,
                                                           triangles, normals, &mVisibilityGroups);
        worker->setAutoDelete(true);
        pool.add(worker);
    }
    pool.run();

    mVertexGroups.resize(static_cast<std::size_t>(n));
    // With a proxy, each original vertex shares the list of its nearest proxy vertex, so several
    // may hold the same index.
    if (proxy && m > 0) {
        const VeskCore::NFKdTree<double, 3> tree(working);
        std::vector<double> d(1);
        std::vector<std::size_t> idx(1);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double q[3] = {mVertices(0, i), mVertices(1, i), mVertices(2, i)};
            idx[0] = 0;
            VeskCore::computeKNN(tree, q, d, idx, 1, 0.0f, true);
            mVertexGroups[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(idx[0]);
        }
    } else {
        // Without a proxy m equals n and each vertex takes its own list; -1 arises only when the
        // proxy came out empty.
        for (Eigen::Index i = 0; i < n; ++i)
            mVertexGroups[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i < m ? i : -1);
    }
    VeskCore::logLine("Visibility computation done.");
    compressVisibility();
}

// Hidden-point removal: the points are flipped outward around each camera, and those on the convex
// hull of the result count as visible. Unlike updateVisibility, lists start empty and gain
// cameras, and triangles play no part.
void StereoMesh::updateVisibilityByConvexHull()
{
    VeskCore::logLine("Updating visibility.");
    VESK_CHECK(!mCameras.empty(), , "Camera vector not present");
    const Eigen::Index n = mVertices.cols();
    mVertexGroups.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i)
        mVertexGroups[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i);
    mVisibilityGroups.assign(static_cast<std::size_t>(n), VisibilityGroup());
    for (std::size_t j = 0; j < mCameras.size(); ++j) {
        if (!mCameras[j])
            continue;
        VeskCore::logLine("Computing visibility for camera ", mCameras[j]->getName());
        const Eigen::Vector3d centre = mCameras[j]->getCenter().head<3>();
        // The extra last column holds the camera itself, which is the origin after the shift.
        Eigen::MatrixXd p(3, n + 1);
        p.leftCols(n) = mVertices.colwise() - centre;
        double r = 0;
        for (Eigen::Index i = 0; i < n; ++i)
            r = std::max(r, p.col(i).norm());
        // The flipping radius must exceed every distance; a larger one lets more points reach the
        // hull.
        r *= 1000.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double len = p.col(i).norm();
            // A point at distance len lands at 2r - len in the same direction, so nearer points
            // end up farther out: with a farthest distance of 2, r is 2000, and distances 1 and 2
            // become 3999 and 3998. A point at the camera's centre has no direction and stays.
            if (len > 0)
                p.col(i) += 2.0 * (r - len) * p.col(i) / len;
        }
        p.col(n).setZero();
        std::vector<std::int32_t> hull;
        VeskCore::QHullInterface(p).computeAndGetConvexHull(hull);
        for (std::int32_t h : hull) {
            // Drops the camera's own index n, which is no mesh vertex.
            if (h < 0 || h >= n)
                continue;
            Eigen::Vector2d uv;
            // Being on the hull is not enough: the camera must also accept the projection. The
            // image position itself is not used.
            if (mCameras[j]->projectPoint(Eigen::Vector3d(mVertices.col(h)), uv, false))
                mVisibilityGroups[static_cast<std::size_t>(h)].push_back(static_cast<std::uint16_t>(j));
        }
    }
    VeskCore::logLine("Visibility computation done.");
    compressVisibility();
}

// Replaces the -1 marks with the index of an empty list, so those vertices have a valid group seen
// by no camera. computeVolume leaves out vertices marked -1 when it rebuilds a surface, but not
// ones filled here.
void StereoMesh::fillMissingVisibility()
{
    if (mVertexGroups.empty())
        return;
    std::int32_t empty = -1;
    for (std::size_t g = 0; g < mVisibilityGroups.size(); ++g)
        if (mVisibilityGroups[g].empty()) {
            empty = static_cast<std::int32_t>(g);
            break;
        }
    // An existing empty list is reused; otherwise the target is one past the end, for example 5
    // when there are five lists.
    const std::int32_t target = empty >= 0 ? empty : static_cast<std::int32_t>(mVisibilityGroups.size());
    bool changed = false;
    for (std::int32_t& index : mVertexGroups)
        if (index == -1) {
            index = target;
            changed = true;
        }
    // Appending makes that index valid, and happens only if some vertex now refers to it.
    if (changed && empty < 0)
        mVisibilityGroups.emplace_back();
}

} // namespace VeskBramor
