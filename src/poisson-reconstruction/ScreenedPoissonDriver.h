#pragma once
// The screened Poisson meshing driver: the oriented points of a dense cloud
// become a trimmed triangle mesh, with progress, pause and abort between the
// stages.
#include <Eigen/Core>

#include <atomic>
#include <string>

namespace VeskCore {
class Mesh;
class ProgressBar;
class Settings;
} // namespace VeskCore

namespace Poisson {

// What the meshing stage hands in: the Surface settings (may be absent) and
// the cloud's positions (3 x N) and normals (3 x N).
struct PoissonContext {
    const VeskCore::Settings* settings = nullptr;
    const Eigen::Matrix<double, 3, Eigen::Dynamic>* positions = nullptr;
    const Eigen::Matrix<float, 3, Eigen::Dynamic>* normals = nullptr;
    // Threads of the octree's parallel loops.
    int threadCount = 1;
};

// Settings of one run, after defaults and clamping.
struct PoissonParameters {
    int octreeDepth = 8;
    float pointWeight = 4.0f;
    float samplesPerNode = 1.0f;
    bool forceConnected = true;
    float depthTrim = 0.0f;
};

struct PoissonRunSummary {
    enum class Termination { Success, Aborted, Failed };
    Termination termination = Termination::Failed;
    PoissonParameters parameters;
    int pointsUsed = 0;
    int nodeCount = 0;
    float isoValue = 0.0f;
    int extractedVertices = 0;
    int extractedTriangles = 0;
    double peakMemoryMiB = 0.0;
    double seconds = 0.0;
    // Per stage (set-up, constraints, solve, extraction, trimming): wall
    // seconds and the process's private memory at its end.
    enum Stage { SetUp, Constraints, Solve, Extraction, Trimming, StageCount };
    double stageSeconds[StageCount] = {};
    double stageMemoryMiB[StageCount] = {};
    std::string message;
};

PoissonParameters readPoissonParameters(const VeskCore::Settings* settings);

// True when `vertices` (3 x V) and `triangles` (3T indices) hold the trimmed
// surface; false after an abort or a failure, the outputs then untouched.
bool runScreenedPoisson(const PoissonContext& context, Eigen::MatrixXd& vertices, Eigen::VectorXi& triangles,
                        const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                        VeskCore::ProgressBar* progress, PoissonRunSummary* summary = nullptr);

// The driver's outputs as the program's triangle mesh.
VeskCore::Mesh toCoreMesh(const Eigen::MatrixXd& vertices, const Eigen::VectorXi& triangles);

} // namespace Poisson
