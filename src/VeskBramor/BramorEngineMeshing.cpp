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

bool BramorEngine::runScreenedPoisson(const VeskBramor::PoissonMeshingContext& context, Eigen::MatrixXd& vertices,
                                      Eigen::VectorXi& triangles, const std::atomic<bool>* abortFlag,
                                      const std::atomic<bool>* pauseFlag, VeskCore::ProgressBar* progress)
{
    if (!context.cloud) {
        VeskCore::logLine("Warning: runScreenedPoisson - no dense point cloud");
        return false;
    }
    const VeskBramor::StereoPointCloud& cloud = *context.cloud;
    Poisson::PoissonContext poisson;
    poisson.settings = context.settings;
    poisson.positions = &cloud.positions();
    poisson.normals = &cloud.normals();
    poisson.threadCount = 1;
    return Poisson::runScreenedPoisson(poisson, vertices, triangles, abortFlag, pauseFlag, progress);
}

namespace {

bool sharpCheckpoint(const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                     VeskCore::ProgressBar* progress)
{
    if (progress)
        progress->update("Mesh Computation");
    if (pauseFlag)
        VeskCore::Threads::waitWhile(pauseFlag, 1000);
    return !(abortFlag && abortFlag->load());
}

bool outlierRejection(const VeskCore::Settings* settings)
{
    // The hidden setting's default is on; without a store it stays on.
    if (!settings || !(settings->contains("Surface", "SharpAdditionalOutlierRejection") ||
                       settings->hasDefault("Surface", "SharpAdditionalOutlierRejection")))
        return true;
    return settings->getBool("Surface", "SharpAdditionalOutlierRejection");
}

} // namespace

bool BramorEngine::runSharpReconstruction(const VeskBramor::SharpMeshingContext& context, Eigen::MatrixXd& vertices,
                                          Eigen::VectorXi& triangles, bool joggle,
                                          const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                          VeskCore::ProgressBar* progress)
{
    if (!sharpCheckpoint(abortFlag, pauseFlag, progress))
        return false;
    if (!context.cloud) {
        VeskCore::logLine("Warning: runSharpReconstruction - no dense point cloud");
        return false;
    }
    const VeskBramor::StereoPointCloud& cloud = *context.cloud;
    const Eigen::MatrixXd points = cloud.positions();
    Eigen::MatrixXd centres(3, Eigen::Index(context.cameras.size()));
    for (std::size_t j = 0; j < context.cameras.size(); ++j)
        centres.col(Eigen::Index(j)) = context.cameras[j]->getCenter().head<3>();
    // Every observation counts with weight 1.
    std::vector<std::vector<VeskQuillon::CloudVisibilityEntry>> visibility = cloud.visibility();
    for (auto& list : visibility)
        for (auto& entry : list)
            entry.weight = 255;

    VeskQuillon::ReconstructorParameters parameters;
    parameters.keepLargestComponent = false;
    parameters.joggle = joggle;
    parameters.sigmaFactor = 0.0;
    parameters.visibilityWeight = 1.0;
    parameters.qualityWeights = Eigen::MatrixXd::Zero(2, 3);
    parameters.qualityWeights(0, 1) = 0.1;
    parameters.qualityWeights(1, 1) = outlierRejection(context.settings) ? 1.0 : 0.0;

    // A throw of any stage, the construction included, fails the run with
    // the outputs untouched.
    std::unique_ptr<VeskQuillon::Reconstructor> reconstructor;
    try {
        reconstructor.reset(new VeskQuillon::Reconstructor(parameters, points, centres, visibility));
        reconstructor->setAbortFlag(abortFlag);
        if (!sharpCheckpoint(abortFlag, pauseFlag, progress))
            return false;
        const VeskQuillon::ReconstructionSummary summary = reconstructor->extractSurface();
        if (summary.termination != VeskQuillon::ReconstructionSummary::Termination::Success) {
            if (summary.termination != VeskQuillon::ReconstructionSummary::Termination::Aborted)
                VeskCore::logLine("*** ERROR *** - ", summary.message.c_str());
            return false;
        }
    } catch (const std::exception& e) {
        VeskCore::logLine("*** ERROR *** - ", e.what());
        return false;
    }
    if (abortFlag && abortFlag->load())
        return false;
    const Eigen::MatrixXi& t = reconstructor->getTriangles();
    triangles.resize(3 * t.cols());
    for (Eigen::Index k = 0; k < t.cols(); ++k)
        for (int r = 0; r < 3; ++r)
            triangles(3 * k + r) = t(r, k);
    vertices = reconstructor->getVertices();
    // Progress and pause only: the surface is already written.
    sharpCheckpoint(nullptr, pauseFlag, progress);
    return true;
}
