// The texture generator's first step: working triangles and vertices,
// compatible cameras, camera assignment, triangles per camera, and a camera
// for the bad triangles from the nearest good one.
#include "VeskBramor/Texture/TextureGenerator.h"

#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "VeskBramor/Texture/TriangleVisibilityOptimizer.h"
#include "DozuViD/Camera.h"
#include "VeskCore/Logger.h"
#include "VeskCore/NanoFlann/NanoFlannEigen.h"
#include "VeskCore/ProgressBar.h"

#include <algorithm>

namespace VeskBramor {

// Fills both lists with records made by plain new, whose release is left to the caller. The lists
// must come in empty when texture coordinates are given, because corners are then looked up as
// vertices[a]. On abort they keep what was built so far and mCameraTriangles is not filled.
void TextureGenerator::initialize(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices)
{
    const std::size_t T = mMeshTriangleIndexCount / 3;
    const Eigen::Index N = mMeshVertices->cols();
    triangles.reserve(T);
    // With given coordinates one record per mesh vertex is shared by its triangles. Otherwise each
    // triangle gets three records of its own, since neighbours may take different photographs and
    // then need different UVs at the same vertex.
    vertices.reserve(mHasTextureCoords ? static_cast<std::size_t>(N) : 3 * T);
    VeskCore::logLine("TextureGenerator - Initializing ", static_cast<std::int64_t>(T), " triangles...");

    // Distinct cameras by id, with their (last) positions in the mesh's list.
    std::vector<DozuViD::Camera*> distinct;
    for (const auto& c : mCameras)
        distinct.push_back(c.get());
    // Stable, so among cameras with equal ids the one first in mCameras survives the erase.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [](DozuViD::Camera* a, DozuViD::Camera* b) { return a->getId() < b->getId(); });
    distinct.erase(std::unique(distinct.begin(), distinct.end(),
                               [](DozuViD::Camera* a, DozuViD::Camera* b) { return a->getId() == b->getId(); }),
                   distinct.end());
    // Stays -1 for a camera whose object is not in the mesh's list; the match is by pointer, not
    // by id.
    std::vector<std::int16_t> positions(distinct.size(), -1);
    for (std::size_t k = 0; k < distinct.size(); ++k)
        for (std::size_t p = 0; p < mMeshCameras.size(); ++p)
            if (mMeshCameras[p].get() == distinct[k])
                positions[k] = static_cast<std::int16_t>(p);

    const Eigen::Matrix3Xd& X = *mMeshVertices;
    // Given coordinates find texel centres at ((x + 0.5) / S, (y + 0.5) / S);
    // the atlas holds texel (x, y) at (x / S, y / S).
    const double half = mTextureSize > 0 ? 0.5 / mTextureSize : 0.0;
    if (mHasTextureCoords)
        for (Eigen::Index i = 0; i < N; ++i) {
            TextureVertex* v = new TextureVertex(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i), X(0, i),
                                                 X(1, i), X(2, i));
            // With S = 1024, texel x = 10 is given as 10.5 / 1024 and stored as 10 / 1024. The v
            // axis is also flipped.
            v->setUV(mTextureCoords(0, i) - half, 1.0 - mTextureCoords(1, i) - half);
            vertices.push_back(v);
        }
    std::uint32_t serial = 0;
    for (std::size_t j = 0; j < T; ++j) {
        waitWhilePaused();
        if (aborted())
            continue;
        TextureVertex* corner[3];
        bool inRange = true;
        for (int c = 0; c < 3; ++c)
            inRange = inRange && mMeshTriangles[3 * j + c] < static_cast<std::uint32_t>(N);
        // A corner naming no vertex cannot be textured; the mesh loaders
        // refuse such triangles, so this is a broken caller.
        VESK_THROW_CHECK(inRange, "TextureGenerator: triangle %zu names no vertex", j);
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t a = mMeshTriangles[3 * j + c];
            corner[c] = mHasTextureCoords ? vertices[a] : new TextureVertex(a, serial++, X(0, a), X(1, a), X(2, a));
        }
        // The constructor makes the new triangle the owner of its corners, so a shared record ends
        // up owned by the last triangle built on it.
        triangles.push_back(new TextureTriangle(corner[0], corner[1], corner[2], static_cast<int>(j)));
        if (!mHasTextureCoords)
            vertices.insert(vertices.end(), corner, corner + 3);
    }

    const long count = static_cast<long>(triangles.size());
    // At least 1, so the modulus below cannot divide by zero; 250 triangles give a step of 2.
    const long step = count < 100 ? 1 : count / 100;
#pragma omp parallel for schedule(static)
    // Each iteration writes the camera list of its own triangle, so the results need no lock.
    for (long i = 0; i < count; ++i) {
        triangles[static_cast<std::size_t>(i)]->computeCompatibleCameras(distinct, positions, *mMeshVisibilityIndex,
                                                                       *mMeshVisibility, mMultiband,
                                                                       mMaxCompatibleCamerasPerTriangle);
        if (mProgress && i % step == 0)
            mProgress->update("Computing compatible cameras");
    }
    if (aborted())
        return;

    TriangleVisibilityOptimizer optimizer(triangles, distinct);
    optimizer.optimize(30, 1.0f, mMaxCompatibleCamerasPerTriangle, mMaxCamerasPerTriangle, !mHasTextureCoords,
                       mUnwrappingFactor, mProgress);

    // Three entries per valid triangle. Entry k must stay in step with column k of points, because
    // the search returns column numbers.
    std::vector<TextureVertex*> good;
    for (TextureTriangle* t : triangles) {
        if (!t->isValid())
            continue;
        if (!mHasTextureCoords)
            for (int c = 0; c < 3; ++c) {
                // Brings the UVs from the pixels of the camera's projection matrix to the working
                // resolution. Corners are unshared here, so each UV is scaled once.
                t->getUV(c)[0] *= mImageResolution;
                t->getUV(c)[1] *= mImageResolution;
            }
        // The lookup enters the camera in the map even when coordinates are given and no triangle
        // is added to its list.
        auto& entry = mCameraTriangles[t->getReferenceCamera()];
        if (!mHasTextureCoords)
            entry.push_back(t);
        for (int c = 0; c < 3; ++c)
            good.push_back(t->getVertex(c));
    }
    if (mProgress)
        mProgress->update("Detecting bad vertices");
    if (!good.empty()) {
        Eigen::MatrixXd points(3, static_cast<Eigen::Index>(good.size()));
        for (std::size_t k = 0; k < good.size(); ++k)
            for (int r = 0; r < 3; ++r)
                points(r, static_cast<Eigen::Index>(k)) = good[k]->getPosition()[r];
        VeskCore::NFKdTree<double, 3> tree(points, 10);
        if (mProgress)
            mProgress->update("Detecting bad vertices");
        std::vector<double> distance(1);
        std::vector<std::size_t> index(1);
        for (TextureTriangle* t : triangles) {
            if (t->isValid())
                continue;
            TextureVertex* nearest = nullptr;
            double best = 0.0;
            for (int c = 0; c < 3; ++c) {
                if (VeskCore::computeKNN(tree, t->getVertex(c)->getPosition(), distance, index, 1, 0.0f, true) < 1)
                    continue;
                if (!nearest || distance[0] < best) {
                    nearest = good[index[0]];
                    best = distance[0];
                }
            }
            // A shared record may be owned by a bad triangle although a good one put it in the
            // list, hence the second validity test.
            if (!nearest || !nearest->getTriangle()->isValid())
                continue;
            // The adopted entry has score 0, so the triangle still counts as not valid and cannot
            // pass its camera on; the result does not depend on the order of this loop.
            DozuViD::Camera* camera = t->adoptReferenceCamera(nearest, !mHasTextureCoords);
            if (!mHasTextureCoords)
                for (int c = 0; c < 3; ++c) {
                    t->getUV(c)[0] *= mImageResolution;
                    t->getUV(c)[1] *= mImageResolution;
                }
            auto& entry = mCameraTriangles[camera];
            if (!mHasTextureCoords)
                entry.push_back(t);
        }
    } else if (mProgress) {
        // Stands in for the update made after the tree is built, so this stage makes three updates
        // with or without good triangles.
        mProgress->update("Detecting bad vertices");
    }
    if (mProgress)
        mProgress->update("Detecting bad vertices");
}

} // namespace VeskBramor
