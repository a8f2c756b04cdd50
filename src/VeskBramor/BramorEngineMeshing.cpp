// The engine's two meshing drivers: screened Poisson on the octree and the
// edge-preserving reconstruction.
#include "VeskBramor/BramorEngine.h"
#include "VeskBramor/PoissonMeshingContext.h"
#include "VeskBramor/SharpMeshingContext.h"

#include "edge-preserving-meshing/Reconstructor.h"
#include "poisson-reconstruction/ScreenedPoissonDriver.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

#include <exception>
#include <memory>

// Wraps the cloud and settings in a PoissonContext, runs the solver and translates its run record
// into the caller's summary. The PoissonContext points into the cloud, which must therefore stay
// alive and unchanged during the call.
bool BramorEngine::runScreenedPoisson(const VeskBramor::PoissonMeshingContext& context, Eigen::MatrixXd& vertices,
                                      Eigen::VectorXi& triangles, const std::atomic<bool>* abortFlag,
                                      const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress,
                                      VeskCore::RunSummary* summary)
{
    if (!context.cloud) {
        VeskCore::logLine("Warning: runScreenedPoisson - no dense point cloud");
        if (summary) {
            summary->termination = VeskCore::RunSummary::Termination::InvalidInput;
            summary->message = "no dense point cloud";
        }
        return false;
    }
    const VeskBramor::StereoPointCloud& cloud = *context.cloud;
    Poisson::PoissonContext poisson;
    poisson.settings = context.settings;
    poisson.positions = &cloud.positions();
    // One normal per position is required: for 1000 positions, a supplied set of 998 columns is
    // ignored and the cloud's own normals are used.
    poisson.normals = context.normals && context.normals->cols() == cloud.positions().cols() ? context.normals
                                                                                             : &cloud.normals();
    poisson.threadCount = 1;
    Poisson::PoissonRunSummary run;
    const bool ok = Poisson::runScreenedPoisson(poisson, vertices, triangles, abortFlag, pauseFlag, progress, &run);
    // Only a real failure is logged here; an abort ends without a log line, though its message
    // still reaches the summary below.
    if (!ok && run.termination == Poisson::PoissonRunSummary::Termination::Failed && !run.message.empty())
        VeskCore::logLine("Screened Poisson: ", run.message.c_str());
    // Stages are added for failed runs too, so their times remain visible. The trimming count is
    // forced to 0 on failure, because triangles then holds no result of this run.
    if (summary) {
        using Stage = Poisson::PoissonRunSummary::Stage;
        summary->addStage("poisson set-up", run.stageSeconds[Stage::SetUp]).count("points", run.pointsUsed);
        summary->addStage("constraints", run.stageSeconds[Stage::Constraints]).count("nodes", run.nodeCount);
        summary->addStage("solve", run.stageSeconds[Stage::Solve]);
        summary->addStage("extraction", run.stageSeconds[Stage::Extraction])
            .count("vertices", run.extractedVertices)
            .count("triangles", run.extractedTriangles);
        summary->addStage("trimming", run.stageSeconds[Stage::Trimming])
            .count("triangles", ok ? std::int64_t(triangles.size() / 3) : 0);
        if (!ok)
            summary->message = run.message;
    }
    return ok;
}

namespace {

// Returns true when the run may continue. The abort flag is read after the wait, so an abort
// raised during a pause is noticed once the pause flag clears.
bool sharpCheckpoint(const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                     VeskCore::ProgressBar* progress)
{
    if (progress)
        progress->update("Mesh Computation");
    if (pauseFlag)
        VeskCore::Threads::waitWhile(pauseFlag, 1000);
    return !(abortFlag && abortFlag->load());
}

// A key with neither a stored value nor a default counts as on. Otherwise getBool decides, so the
// feature goes off only through a false held by the settings.
bool outlierRejection(const VeskCore::Settings* settings)
{
    // The hidden setting's default is on; without a store it stays on.
    if (!settings || !(settings->contains("Surface", "SharpAdditionalOutlierRejection") ||
                       settings->hasDefault("Surface", "SharpAdditionalOutlierRejection")))
        return true;
    return settings->getBool("Surface", "SharpAdditionalOutlierRejection");
}

} // namespace

// Works on copies of the cloud's data and writes the outputs only after the last abort test.
// runMeshing passes mFromSilhouette as joggle, so clouds from shape from silhouette get the
// joggled tetrahedralization.
bool BramorEngine::runSharpReconstruction(const VeskBramor::SharpMeshingContext& context, Eigen::MatrixXd& vertices,
                                          Eigen::VectorXi& triangles, bool joggle,
                                          const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                          VeskCore::ProgressBar* progress, VeskCore::RunSummary* summary)
{
    if (!sharpCheckpoint(abortFlag, pauseFlag, progress))
        return false;
    if (!context.cloud) {
        VeskCore::logLine("Warning: runSharpReconstruction - no dense point cloud");
        return false;
    }
    const VeskBramor::StereoPointCloud& cloud = *context.cloud;
    const Eigen::MatrixXd points = cloud.positions();
    // Column j is the centre of context.cameras[j]; the list must hold no null pointers, since
    // each one is dereferenced.
    Eigen::MatrixXd centres(3, Eigen::Index(context.cameras.size()));
    for (std::size_t j = 0; j < context.cameras.size(); ++j)
        centres.col(Eigen::Index(j)) = context.cameras[j]->getCenter().head<3>();
    // Every observation counts with weight 1.
    std::vector<std::vector<VeskQuillon::CloudVisibilityEntry>> visibility = cloud.visibility();
    // Weights are stored on a scale where 255 means 1, so an entry of 51 (0.2) becomes 255 as
    // well. This changes the local copy, and the cloud keeps its own weights.
    for (auto& list : visibility)
        for (auto& entry : list)
            entry.weight = 255;

    VeskQuillon::ReconstructorParameters parameters;
    parameters.keepLargestComponent = false;
    parameters.joggle = joggle;
    parameters.sigmaFactor = 0.0;
    parameters.visibilityWeight = 1.0;
    // Only the middle column is filled: 0.1 in the first row, and in the second 1 or 0 depending
    // on the outlier rejection setting. With rejection on, the rows are (0, 0.1, 0) and (0, 1, 0).
    parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    parameters.qualityWeights(0, 1) = 0.1;
    parameters.qualityWeights(1, 1) = outlierRejection(context.settings) ? 1.0 : 0.0;

    // A throw of any stage, the construction included, fails the run with
    // the outputs untouched.
    std::unique_ptr<VeskQuillon::Reconstructor> reconstructor;
    try {
        reconstructor.reset(new VeskQuillon::Reconstructor(parameters, points, centres, visibility));
        // The flag must be set before extractSurface, so that an abort can reach the extraction
        // while it runs and not just at the checkpoints here.
        reconstructor->setAbortFlag(abortFlag);
        if (!sharpCheckpoint(abortFlag, pauseFlag, progress))
            return false;
        const VeskQuillon::ReconstructionSummary run = reconstructor->extractSurface();
        // Filled before the termination test, so aborted and failed runs report their times too.
        // Several reconstructor stages are merged into one row: tables 1 s, visibility 4 s and
        // quality 2 s show as visibility 7 s.
        if (summary) {
            using Stage = VeskQuillon::ReconstructionSummary::Stage;
            summary->addStage("tetrahedralization", run.stageSeconds[Stage::Delaunay])
                .count("points", run.points)
                .count("tetrahedra", run.tetrahedra);
            summary->addStage("visibility", run.stageSeconds[Stage::Tables] + run.stageSeconds[Stage::Visibility] +
                                                run.stageSeconds[Stage::Quality])
                .count("rays", run.rays);
            summary->addStage("cut", run.stageSeconds[Stage::MaxFlow]).count("inside tetrahedra", run.insideTetrahedra);
            summary->addStage("surface", run.stageSeconds[Stage::Cleaning] + run.stageSeconds[Stage::Topology])
                .count("vertices", run.outputVertices)
                .count("triangles", run.outputTriangles);
            summary->message = run.message;
        }
        // An abort returns false like a failure but is not logged as an error.
        if (run.termination != VeskQuillon::ReconstructionSummary::Termination::Success) {
            if (run.termination != VeskQuillon::ReconstructionSummary::Termination::Aborted)
                VeskCore::logLine("*** ERROR *** - ", run.message.c_str());
            return false;
        }
    } catch (const std::exception& e) {
        VeskCore::logLine("*** ERROR *** - ", e.what());
        if (summary)
            summary->message = e.what();
        return false;
    }
    // Last point at which an abort leaves both outputs untouched; from here on they are written
    // together.
    if (abortFlag && abortFlag->load())
        return false;
    const Eigen::MatrixXi& t = reconstructor->getTriangles();
    // Flattens the 3 x T matrix column by column: triangle 2 fills entries 6, 7 and 8, with its
    // corner order kept.
    triangles.resize(3 * t.cols());
    for (Eigen::Index k = 0; k < t.cols(); ++k)
        for (int r = 0; r < 3; ++r)
            triangles(3 * k + r) = t(r, k);
    vertices = reconstructor->getVertices();
    // Progress and pause only: the surface is already written.
    sharpCheckpoint(nullptr, pauseFlag, progress);
    // An abort arriving during that last pause does not change this result; runMeshing catches it
    // by testing mAborted itself.
    return true;
}
