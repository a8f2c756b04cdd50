// Per-camera visibility of the dense cloud's main points and the volume of
// the closed surface around them.
#include "VeskBramor/StereoPointCloud.h"

#include "VeskBramor/PointCloudVisibility.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/MeasureText.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "edge-preserving-meshing/Reconstructor.h"
#include "edge-preserving-meshing/ReconstructorParameters.h"

#include <algorithm>

namespace VeskBramor {

// Rebuilds one list per main point, in the order of mPositions. For each camera, points in front
// of it pass through PointCloudVisibility::visibleFrom(), and those returned must also be accepted
// by projectPoint(). With removeInvisible, main points left without an entry are deleted.
// Positions and cameras must be in the same frame.
void StereoPointCloud::computeVisibility(bool removeInvisible)
{
    const Eigen::Index n = mPositions.cols();
    mVisibility.assign(static_cast<std::size_t>(n), VisibilityList());
    // Entries store the camera as a 16-bit number, so 65535 is the highest index that fits;
    // cameras beyond it are not evaluated.
    const std::int64_t cameraCount = static_cast<std::int64_t>(std::min<std::size_t>(mCameras.size(), 65536));

    // The hulls of the cameras are independent; each camera's accepted
    // points are collected first and appended in camera order, so every
    // list is in increasing camera order whatever the thread count.
    std::vector<std::vector<Eigen::Index>> seen(static_cast<std::size_t>(cameraCount));
#pragma omp parallel for schedule(dynamic, 1)
    for (std::int64_t k = 0; k < cameraCount; ++k) {
        const DozuViD::Camera* camera = mCameras[static_cast<std::size_t>(k)].get();
        if (!camera)
            continue;
        VeskCore::logLine("Computing visibility for camera ", camera->getName());
        const Eigen::MatrixXd& P = camera->getProjectionMatrix();
        const Eigen::VectorXd& centre = camera->getCenter();
        if (P.rows() != 3 || P.cols() != 4 || centre.size() != 3)
            continue;
        const Eigen::Vector3d c = centre;
        // The third row of P gives a depth whose sign tells front from back. For the row (0, 0, 1,
        // 0) a point with z = -2 has depth -2 and is dropped.
        const Eigen::Vector4d depthRow = P.row(2).transpose();
        std::vector<Eigen::Index> candidates;
        for (Eigen::Index i = 0; i < n; ++i)
            if (depthRow.head<3>().dot(mPositions.col(i)) + depthRow(3) > 0)
                candidates.push_back(i);
        // With fewer than five points in front, the camera adds nothing, so a cloud of four main
        // points ends up with only empty lists.
        if (candidates.size() < 5)
            continue;
        // Offsets are taken from the camera centre, which puts the viewpoint at the origin. Column
        // j belongs to candidates[j], not to main point j.
        Eigen::Matrix3Xd offsets(3, static_cast<Eigen::Index>(candidates.size()));
        for (std::size_t j = 0; j < candidates.size(); ++j)
            offsets.col(static_cast<Eigen::Index>(j)) = mPositions.col(candidates[j]) - c;
        // Each iteration writes only to its own camera's slot, so the parallel loop needs no lock.
        std::vector<Eigen::Index>& out = seen[static_cast<std::size_t>(k)];
        for (std::int32_t h : PointCloudVisibility::visibleFrom(offsets)) {
            // Results index the candidates and must be mapped back: with candidates 3, 7 and 9, h
            // = 1 means main point 7.
            const Eigen::Index i = candidates[static_cast<std::size_t>(h)];
            Eigen::Vector2d uv;
            if (camera->projectPoint(Eigen::Vector3d(mPositions.col(i)), uv, true))
                out.push_back(i);
        }
        std::sort(out.begin(), out.end());
    }
    for (std::int64_t k = 0; k < cameraCount; ++k)
        for (Eigen::Index i : seen[static_cast<std::size_t>(k)]) {
            VisibilityEntry e;
            e.camera = static_cast<std::uint16_t>(k);
            e.weight = 255;
            mVisibility[static_cast<std::size_t>(i)].push_back(e);
        }

    if (removeInvisible) {
        // Normals and colours are compacted only if they have one column per main point; arrays of
        // another size are left as they are.
        const bool withNormals = mNormals.cols() == n;
        const bool withColors = mColors.cols() == n;
        Eigen::Index kept = 0;
        for (const VisibilityList& list : mVisibility)
            if (!list.empty())
                ++kept;
        Matrix3Xd positions(3, kept);
        Matrix3Xf normals(3, withNormals ? kept : 0);
        Matrix3Xb colors(3, withColors ? kept : 0);
        std::vector<VisibilityList> lists;
        lists.reserve(static_cast<std::size_t>(kept));
        Eigen::Index a = 0;
        for (Eigen::Index i = 0; i < n; ++i) {
            // Positions, attributes and lists are copied in one pass with a shared target index a,
            // which keeps them aligned and preserves the order of the points. The emptiness test
            // has to precede the move of the list.
            VisibilityList& list = mVisibility[static_cast<std::size_t>(i)];
            if (list.empty())
                continue;
            positions.col(a) = mPositions.col(i);
            if (withNormals)
                normals.col(a) = mNormals.col(i);
            if (withColors)
                colors.col(a) = mColors.col(i);
            lists.push_back(std::move(list));
            ++a;
        }
        mPositions.swap(positions);
        mVisibility.swap(lists);
        if (withNormals)
            mNormals.swap(normals);
        if (withColors)
            mColors.swap(colors);
    }
    reindex();
    if (mDensificationParents.size() != static_cast<std::size_t>(mDensificationPositions.cols()) || mPositions.cols() == 0)
        updateDensificationParents(false);
    VeskCore::logLine("Visibility computation done.");
}

// Reconstructs a surface from the main points and returns the volume it encloses. vertices
// receives the surface's vertices and triangles their indices in one flat vector. Visibility has
// to be computed beforehand. The cloud itself is not modified.
double StereoPointCloud::computeVolume(Eigen::MatrixXd& vertices, Eigen::VectorXi& triangles,
                                       bool useShapeFromSilhouette, std::uint32_t maxPoints)
{
    VESK_CHECK(hasVisibility(), 0.0, "Trying to call the method on a mesh without a valid visibility");
    std::vector<std::uint64_t> keptIndices;
    // Below maxPoints every point is used; from maxPoints upwards, equality included, the tree
    // picks the subset.
    if (static_cast<std::uint64_t>(mPositions.cols()) < maxPoints) {
        for (Eigen::Index i = 0; i < mPositions.cols(); ++i)
            keptIndices.push_back(static_cast<std::uint64_t>(i));
    } else {
        VeskCore::EigenKdTree reducer{Eigen::MatrixXd(mPositions)};
        reducer.reduce(maxPoints);
        keptIndices = reducer.getIndices();
    }
    // Column k and lists[k] must come from the same main point, so both are filled through
    // keptIndices[k].
    Eigen::MatrixXd points(3, static_cast<Eigen::Index>(keptIndices.size()));
    std::vector<std::vector<VeskQuillon::CloudVisibilityEntry>> lists;
    lists.reserve(keptIndices.size());
    for (std::size_t k = 0; k < keptIndices.size(); ++k) {
        points.col(static_cast<Eigen::Index>(k)) = mPositions.col(static_cast<Eigen::Index>(keptIndices[k]));
        lists.push_back(mVisibility[static_cast<std::size_t>(keptIndices[k])]);
    }
    // One column per entry of mCameras, zero for a null camera, because the copied visibility
    // entries still use the original camera indices.
    Eigen::MatrixXd centres = Eigen::MatrixXd::Zero(3, static_cast<Eigen::Index>(mCameras.size()));
    for (std::size_t c = 0; c < mCameras.size(); ++c)
        if (mCameras[c] && mCameras[c]->getCenter().size() == 3)
            centres.col(static_cast<Eigen::Index>(c)) = mCameras[c]->getCenter();

    // The shape-from-silhouette choice has no counterpart in the
    // reconstructor's parameters: the surface comes from the points alone.
    (void)useShapeFromSilhouette;
    VeskQuillon::ParameterCurve parameters;
    parameters.verbosity = 2;
    parameters.keepLargestComponent = false;
    parameters.sigmaFactor = 0.0;
    parameters.visibilityWeight = 1.0;
    parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    parameters.qualityWeights(0, 1) = 0.15;
    parameters.qualityWeights(1, 1) = 1.0;
    VeskQuillon::Reconstructor reconstructor(parameters, points, centres, lists);
    reconstructor.extractSurface();
    vertices = reconstructor.getVertices();
    const Eigen::MatrixXi& t = reconstructor.getTriangles();
    // Three slots per triangle, corner after corner: corner 1 of triangle 2 lands in slot 3 * 2 +
    // 1 = 7.
    triangles.resize(t.size());
    for (Eigen::Index j = 0; j < t.cols(); ++j)
        for (int r = 0; r < 3; ++r)
            triangles(3 * j + r) = t(r, j);
    const double volume = reconstructor.getVolume();
    VeskCore::logLine("Mesh volume is ", VeskCore::measureText(volume, VeskCore::Measure::Volume, ""));
    return volume;
}

} // namespace VeskBramor
