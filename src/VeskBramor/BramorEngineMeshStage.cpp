// The engine's meshing stage: one of the two meshers on the dense cloud,
// long-edge trimming, and the dense mesh built and cropped from the result.
#include "VeskBramor/BramorEngine.h"

#include "VeskBramor/MeshTrimming.h"
#include "VeskBramor/PoissonMeshingContext.h"
#include "VeskBramor/SharpMeshingContext.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

bool BramorEngine::runMeshing(const VeskCore::OrientedBox&, VeskCore::ProgressBar* progress, bool usePoisson,
                              bool computeColors)
{
    mStereoMesh = nullptr;
    if (!mStereoPointCloud) {
        VeskCore::logLine("Warning: runMeshing - no dense point cloud");
        return false;
    }
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    bool ok = false;
    if (usePoisson) {
        if (progress)
            progress->resetTicks(8, "Mesh Computation");
        ok = runScreenedPoisson(VeskBramor::PoissonMeshingContext(mSettings, mStereoPointCloud), vertices, triangles,
                                abortFlag(), pauseFlag(), progress);
    } else {
        if (progress)
            progress->resetTicks(6, "Mesh Computation");
        ok = runSharpReconstruction(VeskBramor::SharpMeshingContext(mSettings, mStereoPointCloud), vertices,
                                    triangles, mFromSilhouette, abortFlag(), pauseFlag(), progress);
    }
    if (!ok || mAborted)
        return false;
    const float trim = mSettings ? static_cast<float>(mSettings->getDouble("Surface", "EdgeLengthTrimScale")) : 0.0f;
    VeskBramor::trimLongEdgeTriangleList(triangles, vertices, trim);
    if (vertices.cols() <= 3)
        return false;
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(vertices, VeskBramor::StereoMesh::toIndices(triangles), mCameras, mSettings, true,
                                   true, computeColors, true));
    if (mPointCloud) {
        VeskCore::logLine("Mesh clipping...");
        mesh->cropToBox(mPointCloud->getBoundingBox());
    }
    mStereoMesh = mesh;
    return true;
}
