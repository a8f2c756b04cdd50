// The engine's meshing stage: one of the two meshers on the dense cloud,
// long-edge trimming, and the dense mesh built and cropped from the result.
#include "VeskBramor/BramorEngine.h"

#include "VeskBramor/MeshTrimming.h"
#include "VeskBramor/PoissonMeshingContext.h"
#include "VeskBramor/ResultCountsText.h"
#include "VeskBramor/SharpMeshingContext.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

#include <chrono>
#include <string>

// The chosen mesher fills vertices and triangles, which are then trimmed, turned into a StereoMesh
// and cropped. Every return goes through endSummary, and mStereoMesh is assigned only near the
// end, so getStereoMesh gives null after a failed run and while a new one is still building.
bool BramorEngine::runMeshing(const VeskCore::OrientedBox&, VeskCore::ProgressBar* progress, bool usePoisson,
                              bool computeColors)
{
    mStereoMesh = nullptr;
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Mesh";
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    if (!mStereoPointCloud) {
        VeskCore::logLine("Warning: runMeshing - no dense point cloud");
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        return endSummary(false, "no dense point cloud", "");
    }
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    bool ok = false;
    if (usePoisson) {
        if (progress)
            progress->resetTicks(8, "Mesh Computation");
        VeskBramor::PoissonMeshingContext context(mSettings, mStereoPointCloud);
        // The smooth surface takes normals from Surface/KNNormal neighbours;
        // the cloud keeps its own.
        VeskBramor::StereoPointCloud::Matrix3Xf normals;
        // The context stores only a pointer to these normals, so the matrix is declared outside
        // this block to outlive the mesher call. If no normals are set, or their count differs
        // from the number of positions, runScreenedPoisson uses the cloud's own.
        if (mStereoPointCloud->hasVisibility()) {
            VeskCore::logLine("Computing normals...");
            normals = mStereoPointCloud->estimateNormals(mSettings ? mSettings->getInt("Surface", "KNNormal") : 0);
            context.normals = &normals;
        }
        ok = runScreenedPoisson(context, vertices, triangles, abortFlag(), pauseFlag(), progress, &mSummary);
    } else {
        if (progress)
            progress->resetTicks(6, "Mesh Computation");
        ok = runSharpReconstruction(VeskBramor::SharpMeshingContext(mSettings, mStereoPointCloud), vertices,
                                    triangles, mFromSilhouette, abortFlag(), pauseFlag(), progress, &mSummary);
    }
    const std::string mesher = usePoisson ? "the screened Poisson mesher failed" : "the edge-preserving mesher failed";
    // mAborted is tested even when the mesher reports success, because an abort can arrive after
    // its last check. A message the mesher left in the summary takes precedence over the generic
    // text.
    if (!ok || mAborted)
        return endSummary(false, mSummary.message.empty() ? mesher : mSummary.message, "");
    const auto building = std::chrono::steady_clock::now();
    const float trim = mSettings ? static_cast<float>(mSettings->getDouble("Surface", "EdgeLengthTrimScale")) : 0.0f;
    VeskBramor::trimLongEdgeTriangleList(triangles, vertices, trim);
    // At least four vertices are needed to go on; three, a single triangle at best, count as no
    // surface. The index list holds three entries per triangle, so 12 entries are reported as 4
    // triangles.
    if (vertices.cols() <= 3) {
        mSummary.addStage("edge trimming", elapsed(building)).count("triangles", std::int64_t(triangles.size() / 3));
        mSummary.seconds = elapsed(start);
        return endSummary(false, "no surface is left after trimming the long edges", "");
    }
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
        new VeskBramor::StereoMesh(vertices, VeskBramor::StereoMesh::toIndices(triangles), mCameras, mSettings, true,
                                   true, computeColors, true));
    // The box is read in world coordinates, like the mesh, so no BoxFrame may be active here.
    // Without a sparse cloud the mesh stays uncropped.
    if (mPointCloud) {
        VeskCore::logLine("Mesh clipping...");
        mesh->cropToBox(mPointCloud->getBoundingBox());
    }
    // The removals above can leave triangles that meet the rest at a
    // corner only, which the half-edge meshes of the later steps refuse.
    const std::uint32_t pinched = mesh->removePinchedFans();
    if (pinched > 0)
        VeskCore::logLine("Removed ", pinched, " triangles meeting the surface at a corner only");
    mStereoMesh = mesh;
    // The counts are taken after cropping and fan removal, so they describe the mesh that is
    // handed out; the time also covers the trimming.
    mSummary.addStage("dense mesh", elapsed(building))
        .count("vertices", mesh->getNumVertices())
        .count("triangles", mesh->getNumTriangles());
    mSummary.seconds = elapsed(start);
    return endSummary(true, "", VeskBramor::meshCountsText(*mesh));
}
