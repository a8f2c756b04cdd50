// The dense engine's texturing stage.
#include "VeskBramor/BramorEngine.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

#include <chrono>
#include <string>

// Sets the engine up around an existing mesh, which is what runTexturing works on; no sparse cloud
// is passed in.
BramorEngine::BramorEngine(VeskCore::Settings* settings, const CameraList& cameras,
                           const VeskCore::Pointer0<VeskBramor::StereoMesh>& mesh, bool fromSilhouette)
    : mSettings(settings), mCameras(cameras), mStereoMesh(mesh), mFromSilhouette(fromSilhouette)
{
}

// Clears the previous result first, so each early return leaves no textured mesh and a false ready
// flag.
bool BramorEngine::runTexturing(VeskCore::ProgressBar* progress)
{
    mStereoTexturedMeshReady = false;
    mStereoTexturedMesh = nullptr;
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Texture";
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    // Vertices are stored one per column but triangles one per row, hence cols() for one and
    // rows() for the other.
    if (!mStereoMesh || mStereoMesh->vertices().cols() == 0 || mStereoMesh->triangles().rows() == 0) {
        mSummary.termination = VeskCore::RunSummary::Termination::InvalidInput;
        return endSummary(false, "no mesh to texture", "");
    }
    VeskCore::logLine("Texture computation...");
    // Without settings the limit is 0, which means no resampling.
    const int limit = mSettings ? mSettings->getInt("Texture", "MaxNumberOfVertices") : 0;
    VeskCore::Pointer0<VeskBramor::StereoMesh> working = mStereoMesh;
    if (limit > 0 && mStereoMesh->vertices().cols() > limit) {
        VeskCore::logLine("Mesh updating...");
        // The engine's mesh stays as it is.
        working = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mStereoMesh));
        working->resample(static_cast<std::uint32_t>(limit), 30.0f, true, false);
        mSummary.addStage("resampling", elapsed(start)).count("vertices", working->getNumVertices());
    }
    // The texts may be empty because endSummary tests mAborted first and writes its own message.
    if (mAborted)
        return endSummary(false, "", "");
    const CameraList cameras = mCameras;
    // The constructor does the whole generation. It gets the addresses of both flags, so abort,
    // pause and resume act on it through them and not through a published stage.
    mStereoTexturedMesh = VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(
        new VeskBramor::StereoTexturedMesh(*working, cameras, mSettings, &mAborted, &mPaused, progress));
    mStereoTexturedMeshReady = mStereoTexturedMesh->mVertices.cols() > 0;
    if (mStereoTexturedMeshReady)
        VeskCore::logLine("Texture generation completed successfully.");
    const VeskCore::RunSummary& generated = mStereoTexturedMesh->generationSummary();
    mSummary.append(generated);
    // Set after the append so that the total covers the whole run, resampling included.
    mSummary.seconds = elapsed(start);
    // The headline names the textured mesh's triangles beside its vertices.
    return endSummary(mStereoTexturedMeshReady,
                      generated.message.empty() ? std::string("the texture generation failed") : generated.message,
                      std::to_string(mStereoTexturedMesh->getNumTriangles()) + " triangles, " + generated.message);
}
