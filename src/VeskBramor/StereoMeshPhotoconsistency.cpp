// Photoconsistency refinement of the dense mesh: coarse-to-fine levels of
// the photometric refiner on a normalised copy of the scene, the cameras
// and sparse points moved into that frame and back.
#include "VeskBramor/StereoMesh.h"

#include "DozuViD/Point.h"
#include "VeskCore/Assert.h"
#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/MeshIsotropicRemesher.h"
#include "VeskCore/RunSummary.h"
#include "VeskBramor/RefinementOptions.h"
#include "photoconsistency/PhotoconsistencyOptions.h"
#include "photoconsistency/PhotoconsistencyRefiner.h"
#include "photoconsistency/PhotometricMesh.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VeskBramor {

namespace {

// Cameras and sparse points moved into the working frame; put back by
// restore() or at the latest by the destructor, also on an exception.
class SceneFrame {
public:
    explicit SceneFrame(const StereoMesh::CameraList& cameras) : mCameras(cameras)
    {
        for (const auto& camera : mCameras) {
            mProjections.push_back(camera ? camera->getProjectionMatrix() : Eigen::MatrixXd());
            if (!camera)
                continue;
            for (const auto& observation : camera->getPoints())
                if (observation.first)
                    mPoints.insert(observation.first);
        }
    }
    ~SceneFrame() { restore(); }
    SceneFrame(const SceneFrame&) = delete;
    SceneFrame& operator=(const SceneFrame&) = delete;

    void enter(const Eigen::Vector3d& c, double s)
    {
        mPositions.clear();
        for (DozuViD::Point* p : mPoints) {
            const Eigen::Vector3d x = p->getPosition().col(0).head<3>();
            mPositions.push_back(x);
            const Eigen::Vector3d y = (x - c) * s;
            p->setPosition(y.x(), y.y(), y.z());
        }
        for (const auto& camera : mCameras) {
            if (!camera)
                continue;
            camera->translate(-c.x(), -c.y(), -c.z());
            camera->scale(s, s, s);
        }
        mMoved = true;
    }

    void restore()
    {
        if (!mMoved)
            return;
        mMoved = false;
        for (std::size_t k = 0; k < mCameras.size(); ++k)
            if (mCameras[k])
                mCameras[k]->setPose(mProjections[k]);
        std::size_t k = 0;
        for (DozuViD::Point* p : mPoints) {
            const Eigen::Vector3d& x = mPositions[k++];
            p->setPosition(x.x(), x.y(), x.z());
        }
    }

private:
    const StereoMesh::CameraList& mCameras;
    std::vector<Eigen::MatrixXd> mProjections;
    std::set<DozuViD::Point*> mPoints;
    std::vector<Eigen::Vector3d> mPositions;
    bool mMoved = false;
};

template <class T>
T clampValue(T v, T lo, T hi)
{
    return std::min(hi, std::max(lo, v));
}

// The median of the faces' "reprojection_size" (pixels a face covers in
// the photographs), as computeReprojectionSizes left it.
float medianFaceSize(PhotometricMesh& mesh)
{
    OpenMesh::FPropHandleT<float> size;
    if (!mesh.get_property_handle(size, "reprojection_size") || mesh.n_faces() == 0)
        return std::numeric_limits<float>::max();
    std::vector<float> sizes;
    sizes.reserve(mesh.n_faces());
    for (const auto f : mesh.faces())
        sizes.push_back(mesh.property(size, f));
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    return sizes[sizes.size() / 2];
}

// Whether the first level may remesh a mesh coarser than its faces are:
// a chosen triangle size, or a coarser resolution than the default's.
bool mayCoarsen(const RefinementOptions& options)
{
    const RefinementOptions defaults;
    return options.remeshToTarget || options.maxResolutionPercent < defaults.maxResolutionPercent ||
           options.targetReprojectionArea > defaults.targetReprojectionArea;
}

} // namespace

bool StereoMesh::refinePhotoconsistency(StereoMesh& mesh, const RefinementOptions& options,
                                        const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                        VeskCore::ProgressBar* progress, VeskCore::RunSummary* summary)
{
    VeskCore::RunSummary local;
    VeskCore::RunSummary& run = summary ? *summary : local;
    run = VeskCore::RunSummary();
    run.task = "Refinement";
    run.termination = VeskCore::RunSummary::Termination::InvalidInput;
    const std::string problem = options.check();
    if (!problem.empty()) {
        VeskCore::logLine("Refinement refused: ", problem);
        run.end(VeskCore::RunSummary::Termination::InvalidInput, problem);
        return false;
    }
    const std::int64_t trianglesBefore = mesh.getNumTriangles();
    VeskCore::Mesh working;
    Eigen::Vector3d c;
    double s = 1.0;
    mesh.toWorkingMesh(working, c, s);
    SceneFrame frame(mesh.mCameras);
    std::unique_ptr<PhotometricMesh> built;
    try {
        built.reset(new PhotometricMesh(working));
        built->setCameras(mesh.mCameras);
    } catch (const std::exception& e) {
        VeskCore::logLine("*** ERROR *** (", e.what(), ")");
        run.end(VeskCore::RunSummary::Termination::Failed, e.what());
        return false;
    }
    PhotometricMesh& photometric = *built;
    if (photometric.n_vertices() == 0 || photometric.n_faces() == 0 || photometric.getCameraCount() == 0) {
        run.end(VeskCore::RunSummary::Termination::InvalidInput, "an empty mesh or no photograph to refine with");
        return false;
    }
    frame.enter(c, s);

    unsigned int bound = 128;
    for (const auto& camera : mesh.mCameras)
        if (camera)
            bound = std::max({bound, camera->getWidth(), camera->getHeight()});
    const double fraction = clampValue(options.maxResolutionPercent, 1.0, 100.0) / 100.0;
    const int levels = clampValue(options.subdivisions, 0, 3);
    const int maxVertices = clampValue(options.maxVertices, 100000, 30000000);

    bool result = false;
    try {
        for (int level = 0; level <= levels; ++level) {
            const float t = levels == 0 ? 0.0f : static_cast<float>(levels - level) / static_cast<float>(levels);
            const float factor = (1.0f - t) + 0.5f * t;
            const int resolution = clampValue(
                static_cast<int>(static_cast<float>(bound) * static_cast<float>(fraction) * factor), 128, 32768);
            VeskCore::logLine("Level: ", level);
            VeskCore::logLine("Max resolution: ", resolution);

            PhotoconsistencyParameters p;
            p.gradientStep = static_cast<float>(options.gradientStep);
            p.ratioElasticity = static_cast<float>(options.ratioElasticity);
            p.weightRegularity = static_cast<float>(options.weightRegularity);
            p.varianceThreshold = static_cast<float>(options.varianceThreshold);
            p.maxSimilarityError = static_cast<float>(options.maxSimilarityError);
            p.maxViewAngle = static_cast<float>(options.maxViewAngle);
            p.maxPairAngle = static_cast<float>(options.maxPairAngle);
            p.minPairAngle = static_cast<float>(options.minPairAngle);
            p.numberOfNeighbors = options.neighbours;
            p.gradientWindowSize = options.gradientWindowSize;
            p.meanWindowSize = options.meanWindowSize;
            p.blurWindowSize = options.blurWindowSize;
            // A level that ends when its energy settles has the whole bound;
            // otherwise each further level runs half as many as the last.
            const int iterations = options.convergenceThreshold > 0.0 ? options.maxIterations
                                                                      : options.maxIterations / (1 << level);
            p.maxIterations = iterations < 2 ? 1 : iterations;
            p.convergenceThreshold = static_cast<float>(options.convergenceThreshold);
            // The first level starts from the unrefined surface, where the
            // first long steps overshoot: moves that raise its energy are
            // undone. The later ones start near the surface, where short
            // steps descend slowly: they carry momentum, whose descent
            // rises and falls by design.
            p.momentum = level > 0 ? static_cast<float>(options.momentum) : 0.0f;
            p.undoRises = level == 0;
            p.verboseLevel = options.verboseLevel;
            p.computeScore = options.computeScore;
            p.deviceList = options.deviceList;
            p.tempPath = options.tempPath;
            p.symmetricPairs = options.symmetricPairs;
            p.maxResolution = resolution;
            p.maxClusterSize = 0;
            const int type = options.remesherType;
            const float area = static_cast<float>(options.targetReprojectionArea);

            photometric.setCudaDevices(p.deviceList);
            photometric.setMaxResolution(resolution);
            photometric.configureStorage(1, 1);
            photometric.computeReprojectionSizes();

            MeshIsotropicRemesher remesher(photometric, p.verboseLevel > 0);
            if (type == 1 || type == 2) {
                // The first level sees the photographs at half the chosen
                // resolution, where the target would collapse a fine mesh to
                // a fraction of its triangles: unless it may coarsen, it
                // evens the mesh at no more than its own median face size.
                const float target =
                    level == 0 && !mayCoarsen(options) ? std::min(area, medianFaceSize(photometric)) : area;
                if (level > 0)
                    remesher.splitLongEdges(area, maxVertices, 20);
                else if (type == 1)
                    remesher.remesh(target, 1, maxVertices, 20, 45.0f, 45.0f, false);
                else
                    remesher.remesh(target, 5, maxVertices, 20, 0.0f, 0.0f, true);
            }
            PhotoconsistencyRefiner refiner(&photometric, p, abortFlag, pauseFlag, progress);
            result = refiner.run(false) == 0;
            const VeskCore::RunSummary& levelSummary = refiner.summary();
            // The level's stage says why it ended: the energy settled or
            // the most iterations ran.
            const std::string why = p.convergenceThreshold <= 0.0f ? ""
                                    : refiner.converged()          ? ", energy settled"
                                                                   : ", most iterations";
            VeskCore::StageSummary& stage =
                run.addStage("level " + std::to_string(level) + why, levelSummary.seconds);
            for (const VeskCore::StageSummary& step : levelSummary.stages)
                for (const auto& count : step.counts)
                    if (count.first == "iterations" || count.first == "vertices" || count.first == "clusters")
                        stage.count(count.first, count.second);
            run.seconds += levelSummary.seconds;
            run.termination = levelSummary.termination;
            run.message = levelSummary.message;
        }
    } catch (const std::exception& e) {
        run.end(VeskCore::RunSummary::Termination::Failed, e.what());
        result = false;
    } catch (...) {
        run.end(VeskCore::RunSummary::Termination::Failed, "computation error");
        result = false;
    }
    frame.restore();
    if (!result)
        return false;
    mesh.fromWorkingMesh(photometric, s, c);
    mesh.computeNormals();
    mesh.updateVisibility(1000000);
    mesh.computeColors();
    const std::int64_t after = mesh.getNumTriangles();
    run.addStage("mesh", 0.0).count("triangles before", trianglesBefore).count("triangles after", after);
    const std::string counts = std::to_string(trianglesBefore) + " triangles before, " + std::to_string(after) + " after";
    run.message = run.message.empty() ? counts : run.message + "; " + counts;
    VeskCore::logLine("Refinement: ", counts.c_str());
    return true;
}

} // namespace VeskBramor
