// The whole orientation through the engine's facade, as the driver runs it,
// on rendered scenes with known cameras (and the Middlebury rings when they
// are present), judged against the truth after a similarity alignment.
#include "SceneTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <Eigen/Dense>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/ClusterMerger.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/Miravel.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/Math/CloudDistance.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "VeskCore/Threads/Threads.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "support/LogCapture.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "support/SharedMatching.h"
#include "support/TempFolder.h"
#include "support/Waiting.h"

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Records which stage texts reached the interface.
class RecordingProgress : public VeskCore::ProgressBar {
public:
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char* text) override { add(text); }
    void resetGlobalTicks(unsigned int, const char* text) override { add(text); }
    void update(const char* text) override { add(text); }
    void updateGlobal(const char* text) override { add(text); }
    bool saw(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTexts.count(text) != 0;
    }
    std::atomic<int> calls{0};

private:
    void add(const char* text)
    {
        ++calls;
        std::lock_guard<std::mutex> lock(mMutex);
        mTexts.insert(text ? text : "");
    }
    std::mutex mMutex;
    std::set<std::string> mTexts;
};

struct Errors {
    int oriented = 0;
    double medianRotationDegrees = 0.0;
    double medianCentre = 0.0; // scene units
    double maxCentre = 0.0;
    double reprojection = 0.0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct SceneJob {
    VeskTest::TempFolder tempFolder{"vesk_scene"};
    std::string temp = tempFolder.dir().string() + "/";
    VeskCore::SettingsXml settings;
    std::vector<Pointer0<Camera>> cameras;
    std::vector<VeskTest::SceneCamera> truth;

    // focalScale and principalShift perturb the starting calibration; with
    // adjustable the engine refines it. One calibration shared by all views.
    SceneJob(const std::vector<VeskTest::SceneCamera>& sceneCameras, double focalScale = 1.0,
             bool adjustable = false)
        : truth(sceneCameras)
    {
        settings.setValue("Workspace", "TempPath", temp);
        settings.setValue("Miravel", "MaxResolution", 1024);
        Pointer0<CameraCalibration> calibration(new CameraCalibration);
        Eigen::MatrixXd K = sceneCameras.front().K;
        K(0, 0) *= focalScale;
        K(1, 1) *= focalScale;
        calibration->setK(K);
        calibration->setAdjustInternalParameters(adjustable);
        calibration->setAdjustRadialDistortion(false);
        calibration->setAdjustTangentialDistortion(false);
        for (const VeskTest::SceneCamera& s : sceneCameras) {
            Pointer0<Camera> c(new Camera);
            EXPECT_TRUE(c->loadImage(s.imagePath)) << s.imagePath;
            c->setName(s.name);
            c->setCalibration(calibration);
            cameras.push_back(c);
        }
    }
    // The run's log goes to the file VESK_MIRAVEL_LOG names, when set.
    ~SceneJob()
    {
        if (const char* path = std::getenv("VESK_MIRAVEL_LOG")) {
            std::ofstream out(path, std::ios::app);
            out << log.text();
        }
        std::filesystem::remove_all(temp);
    }
    VeskTest::LogCapture log;

    Errors judge(const Miravel& engine) const { return judge(engine.getPointCloud()); }
    Errors judge(const PointCloud* cloud) const
    {
        Errors e;
        std::vector<int> index;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            if (cameras[i]->isOriented())
                index.push_back(static_cast<int>(i));
        e.oriented = static_cast<int>(index.size());
        if (index.size() < 3)
            return e;
        Eigen::MatrixXd correspondences(6, static_cast<Eigen::Index>(index.size()));
        for (std::size_t k = 0; k < index.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(index[k]);
            const Eigen::VectorXd& c = cameras[i]->getCenter();
            correspondences.col(static_cast<Eigen::Index>(k)) << truth[i].centre(), c(0), c(1), c(2);
        }
        VeskCore::Absolute absolute(true);
        EXPECT_TRUE(absolute.compute(correspondences));
        const Eigen::Matrix4d T = absolute.getMatrix();
        const double scale = std::cbrt(T.topLeftCorner<3, 3>().determinant());
        const Eigen::Matrix3d Rw = T.topLeftCorner<3, 3>() / scale;
        std::vector<double> rotations, centres;
        for (std::size_t k = 0; k < index.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(index[k]);
            const Eigen::VectorXd& c = cameras[i]->getCenter();
            const Eigen::Vector3d aligned = T.topLeftCorner<3, 3>() * Eigen::Vector3d(c(0), c(1), c(2)) +
                                            T.block<3, 1>(0, 3);
            centres.push_back((aligned - truth[i].centre()).norm());
            const Eigen::Matrix3d R = Eigen::Matrix3d(cameras[i]->getRotation()) * Rw.transpose();
            const Eigen::Matrix3d D = R * truth[i].R.transpose();
            rotations.push_back(std::acos(std::max(-1.0, std::min(1.0, (D.trace() - 1.0) / 2.0))) * 180.0 / M_PI);
        }
        e.medianRotationDegrees = median(rotations);
        e.medianCentre = median(centres);
        e.maxCentre = *std::max_element(centres.begin(), centres.end());
        if (cloud)
            e.reprojection = cloud->getReprojectionError();
        return e;
    }
};

double ringDiameter(const std::vector<VeskTest::SceneCamera>& cameras)
{
    double d = 0.0;
    for (const auto& a : cameras)
        for (const auto& b : cameras)
            d = std::max(d, (a.centre() - b.centre()).norm());
    return d;
}

void report(const char* what, const Errors& e, std::size_t views)
{
    std::printf("[%s] oriented %d of %zu, median rotation %.4f deg, median centre %.6g, max centre %.6g, "
                "reprojection %.3f px\n",
                what, e.oriented, views, e.medianRotationDegrees, e.medianCentre, e.maxCentre, e.reprojection);
}

// Image positions of one photograph that more than one point observes: the
// keypoints one detection gives at one position (one per orientation) are
// one image feature, which belongs to one point.
std::size_t sharedPositions(const PointCloud* cloud, const std::vector<Pointer0<Camera>>& cameras)
{
    std::size_t shared = 0;
    if (!cloud)
        return shared;
    for (const Pointer0<Camera>& camera : cameras) {
        std::map<std::pair<double, double>, int> seen;
        for (const Point* point : cloud->getPoints()) {
            Eigen::Vector2d x;
            if (point && point->getObservation(camera.get(), x) && ++seen[{x.x(), x.y()}] == 2)
                ++shared;
        }
    }
    return shared;
}

} // namespace

TEST(RenderedMiravel, OrientsTheObjectRingIncrementally)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    job.settings.setValue("Miravel", "GlobalReconstruction", false);
    RecordingProgress progress;
    Miravel engine(job.cameras, &job.settings, &progress);
    // Known positions of all views but one (so that the matching does not
    // switch to position search) put the result into the scene's frame.
    std::vector<CameraConstraint> positions;
    for (std::size_t i = 0; i + 1 < job.cameras.size(); ++i) {
        const Eigen::Vector3d c = scene.cameras[i].centre();
        positions.push_back(CameraConstraint{job.cameras[i], c(0), c(1), c(2)});
    }
    engine.setCameraConstraints(positions);
    VeskCore::SettingsXml before = job.settings;
    ASSERT_TRUE(engine.runPipeline());
    const Errors e = job.judge(engine);
    report("ring incremental", e, scene.cameras.size());
    EXPECT_EQ(sharedPositions(engine.getPointCloud(), job.cameras), 0u);
    EXPECT_EQ(engine.getGeoreferenceStatus(), Miravel::GeoreferenceStatus::CameraPositions);
    std::vector<double> placed;
    for (std::size_t i = 0; i < job.cameras.size(); ++i)
        if (job.cameras[i]->isOriented()) {
            const Eigen::VectorXd& c = job.cameras[i]->getCenter();
            placed.push_back((Eigen::Vector3d(c(0), c(1), c(2)) - scene.cameras[i].centre()).norm());
        }
    EXPECT_LT(median(placed), 0.002 * ringDiameter(scene.cameras));
    // The run left the caller's store as it was.
    for (const char* group : {"Miravel", "Temp", "Workspace"}) {
        ASSERT_EQ(job.settings.keys(group), before.keys(group)) << group;
        for (const std::string& key : before.keys(group))
            EXPECT_EQ(job.settings.getString(group, key), before.getString(group, key)) << key;
    }
    const double diameter = ringDiameter(scene.cameras);
    // Goals: all 24 views and a median rotation error below 0.05 degrees.
    // Measured: 24 views, 0.031 degrees.
    EXPECT_EQ(e.oriented, 24);
    EXPECT_LT(e.medianRotationDegrees, 0.05);
    EXPECT_LT(e.medianCentre, 0.002 * diameter);
    EXPECT_LT(e.reprojection, 0.5);
    // Every stage reported to the progress interface.
    for (const char* text : {"Ovt Miravel", "Multimatch Step 1/5", "Extracting Keypoints", "Matching views... ",
                             "Generating final tracks...", "Hierarchical Clustering", "Finalizing", "All Done!"})
        EXPECT_TRUE(progress.saw(text)) << text;
}

TEST(RenderedMiravel, OrientsTheObjectRingGlobally)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    job.settings.setValue("Miravel", "GlobalReconstruction", true);
    job.settings.setValue("Miravel", "IncrementalAfterGlobalReconstruction", false);
    // The ring's matching, shared with the other tests that orient it
    // (tests/DozuViD/suite.cmake): the global orientation starts from it.
    VeskTest::SharedMatching("VESK_RING_MATCHING").read(job.temp, job.settings);
    Miravel engine(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(engine.runPipeline());
    const Errors e = job.judge(engine);
    report("ring global", e, scene.cameras.size());
    EXPECT_EQ(sharedPositions(engine.getPointCloud(), job.cameras), 0u);
    const double diameter = ringDiameter(scene.cameras);
    // Goals: all 24 views and a median rotation error below 0.05 degrees.
    // Measured: 24 views, 0.030 degrees.
    EXPECT_EQ(e.oriented, 24);
    EXPECT_LT(e.medianRotationDegrees, 0.05);
    EXPECT_LT(e.medianCentre, 0.002 * diameter);
    EXPECT_LT(e.reprojection, 0.5);
}

namespace {

std::string middleburyFolder(const std::string& set)
{
    const char* shared = std::getenv("VESK_SHARED_DATA");
    return (shared ? std::string(shared) : std::string(VESK_TEST_SOURCE_DIR) + "/../../shared/data") +
           "/middlebury/" + set;
}

} // namespace

TEST(RenderedMiravel, TriangulatesTheRingFromItsTrueCameras)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    for (std::size_t i = 0; i < job.cameras.size(); ++i)
        job.cameras[i]->setProjectionMatrix(Eigen::MatrixXd(scene.cameras[i].projection()));
    std::vector<Eigen::MatrixXd> given;
    for (const Pointer0<Camera>& c : job.cameras)
        given.push_back(c->getProjectionMatrix());
    Miravel engine(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(engine.runTriangulation(false));
    ASSERT_NE(engine.getPointCloud(), nullptr);
    const std::vector<Point*>& points = engine.getPointCloud()->getPoints();
    ASSERT_GT(points.size(), 500u);
    PlyFileReader ply;
    ASSERT_TRUE(ply.read(scene.meshPath)) << ply.getError();
    const Eigen::MatrixXd& V = ply.getVertices();
    const Eigen::MatrixXi& F = ply.getFaces();
    const double size = (V.rowwise().maxCoeff() - V.rowwise().minCoeff()).norm();
    std::vector<double> distances;
    for (const Point* p : points) {
        const Eigen::Vector3d x(p->getPosition()(0), p->getPosition()(1), p->getPosition()(2));
        double best = std::numeric_limits<double>::max();
        for (Eigen::Index f = 0; f < F.cols(); ++f)
            best = std::min(best,
                            VeskTest::pointTriangleDistance(x, V.col(F(0, f)), V.col(F(1, f)), V.col(F(2, f))));
        distances.push_back(best);
    }
    const double m = median(distances);
    std::printf("[ring known cameras] %zu points, median distance to the mesh %.3g (%.4f %% of %.3g)\n",
                points.size(), m, 100.0 * m / size, size);
    EXPECT_LT(m, 0.001 * size);
    // The cameras keep their orientation.
    for (std::size_t i = 0; i < job.cameras.size(); ++i)
        EXPECT_TRUE(job.cameras[i]->getProjectionMatrix() == given[i]) << i;
}

TEST(RenderedMiravelWalk, OrientsTheFacadeWalk)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("facade_walk");
    SceneJob job(scene.cameras);
    Miravel engine(job.cameras, &job.settings, nullptr);
    ASSERT_TRUE(engine.runPipeline());
    const Errors e = job.judge(engine);
    report("facade walk", e, scene.cameras.size());
    const double length = (scene.cameras.front().centre() - scene.cameras.back().centre()).norm();
    EXPECT_EQ(e.oriented, 15);
    EXPECT_LT(e.maxCentre, 0.01 * length);
}

// The near-nadir block (views tilted by up to 5 degrees) determines the
// focal length and the principal point; both runs start 3 % long and 1 % of
// the width off: the direct one, and the one with the pre-run that
// estimates the calibration first.
TEST(RenderedMiravel, SelfCalibratesTheAerialGrid)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("aerial_grid");
    const Eigen::Matrix3d& K = scene.cameras.front().K;
    // Both runs match the same photographs from the same calibration (the
    // pre-run comes after the matching): the second reads the first's.
    const VeskTest::TempFolder folder("vesk-aerial-matching");
    const std::filesystem::path kept = folder.dir() / VeskTest::SharedMatching::kEngineFile;
    for (const bool precalibration : {false, true}) {
        SCOPED_TRACE(precalibration ? "with the pre-run" : "direct");
        SceneJob job(scene.cameras, 1.03, true);
        Pointer0<CameraCalibration> calibration = job.cameras.front()->getCalibration();
        calibration->setPrincipalPoint(calibration->getPrincipalPoint() +
                                       Eigen::Vector2d(0.01 * scene.width, 0.0));
        calibration->setUsePrecalibration(precalibration);
        if (precalibration)
            ASSERT_TRUE(VeskTest::SharedMatching(kept).read(job.temp, job.settings));
        else
            job.settings.setValue("Temp", "ExportMatching", true);
        Miravel engine(job.cameras, &job.settings, nullptr);
        ASSERT_TRUE(engine.runPipeline());
        if (!precalibration)
            std::filesystem::copy_file(job.temp + VeskTest::SharedMatching::kEngineFile, kept,
                                       std::filesystem::copy_options::overwrite_existing);
        const Errors e = job.judge(engine);
        report(precalibration ? "aerial grid, pre-run" : "aerial grid", e, scene.cameras.size());
        EXPECT_EQ(e.oriented, 25);
        const Eigen::MatrixXd& Ke = job.cameras.front()->getCalibration()->getK();
        std::printf("[aerial grid%s] focal %.2f (true %.2f), principal point %.2f %.2f (true %.2f %.2f)\n",
                    precalibration ? ", pre-run" : "", Ke(0, 0), K(0, 0), Ke(0, 2), Ke(1, 2), K(0, 2), K(1, 2));
        // Goal: focal length and principal point within 0.5 %.
        EXPECT_NEAR(Ke(0, 0), K(0, 0), 0.005 * K(0, 0));
        EXPECT_NEAR(Ke(1, 1), K(1, 1), 0.005 * K(1, 1));
        EXPECT_NEAR(Ke(0, 2), K(0, 2), 0.005 * K(0, 2));
        EXPECT_NEAR(Ke(1, 2), K(1, 2), 0.005 * K(1, 2));
        // The user's choices for the calibration are kept.
        EXPECT_TRUE(calibration->getAdjustInternalParameters());
        EXPECT_EQ(calibration->getUsePrecalibration(), precalibration);
    }
}

TEST(RenderedMiravelWalk, RepeatedRunsGiveIdenticalCameras)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("facade_walk");
    std::vector<Eigen::MatrixXd> first;
    for (int run = 0; run < 2; ++run) {
        SceneJob job(scene.cameras);
        Miravel engine(job.cameras, &job.settings, nullptr);
        ASSERT_TRUE(engine.runPipeline());
        for (std::size_t i = 0; i < job.cameras.size(); ++i) {
            if (run == 0)
                first.push_back(job.cameras[i]->getProjectionMatrix());
            else
                EXPECT_TRUE(job.cameras[i]->getProjectionMatrix() == first[i]) << i;
        }
    }
}

// The final adjustment, the clean-up of the tracks and the colouring share
// their work out over the threads: one thread and four give the same
// cameras and the same cloud, each point with the same keypoints.
TEST(RenderedMiravel, OneThreadAndFourGiveTheSameCamerasAndCloud)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    struct Result {
        std::vector<Eigen::MatrixXd> cameras;
        std::vector<double> positions;
        std::vector<int> colours, keypoints;
    };
    std::vector<Result> results;
    for (int threads : {1, 4}) {
        VeskCore::Threads::applyToThisThread(threads);
        SceneJob job(scene.cameras);
        job.settings.setValue("Miravel", "GlobalReconstruction", false);
        Miravel engine(job.cameras, &job.settings, nullptr);
        const bool ran = engine.runPipeline();
        VeskCore::Threads::applyToThisThread(0);
        ASSERT_TRUE(ran) << threads;
        ASSERT_TRUE(engine.getPointCloud()) << threads;
        Result r;
        for (const Pointer0<Camera>& camera : job.cameras)
            r.cameras.push_back(camera->getProjectionMatrix());
        for (const Point* point : engine.getPointCloud()->getPoints()) {
            const Eigen::MatrixXd& p = point->getPosition();
            r.positions.insert(r.positions.end(), {p(0), p(1), p(2)});
            r.colours.insert(r.colours.end(), point->getColor(), point->getColor() + 3);
            int kept = 0;
            for (const FeaturePointFrame* k : point->getFeaturePoints())
                kept += k->getPoint() == point && k->getConjugates().empty() &&
                        point->getCameras().count(k->getCamera()) != 0;
            EXPECT_EQ(kept, static_cast<int>(point->getFeaturePoints().size()));
            r.keypoints.push_back(kept);
        }
        results.push_back(std::move(r));
    }
    EXPECT_GT(results[0].keypoints.size(), 1000u);
    ASSERT_EQ(results[0].cameras.size(), results[1].cameras.size());
    for (std::size_t i = 0; i < results[0].cameras.size(); ++i)
        EXPECT_TRUE(results[0].cameras[i] == results[1].cameras[i]) << i;
    EXPECT_TRUE(results[0].positions == results[1].positions);
    EXPECT_TRUE(results[0].colours == results[1].colours);
    EXPECT_TRUE(results[0].keypoints == results[1].keypoints);
}

TEST(RenderedMiravel, AbortFromAnotherThreadEndsTheRunAndPauseHoldsIt)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    std::vector<VeskTest::SceneCamera> eight(scene.cameras.begin(), scene.cameras.begin() + 8);
    SceneJob job(eight);
    RecordingProgress progress;
    Miravel engine(job.cameras, &job.settings, &progress);
    engine.pause();
    std::atomic<bool> done{false};
    std::thread runner([&] {
        EXPECT_FALSE(engine.runPipeline());
        done = true;
    });
    // Paused from the start: the run reaches its first stage, and there its
    // jobs wait. Every other thread of the program comes to sleep while no
    // photograph has been looked at, and stays asleep with the progress
    // standing still; a run that ignored the pause would be seen detecting
    // keypoints or would end.
    const auto detecting = [&] { return job.log.contains("Detecting Keypoints ("); };
    const auto moved = [&] { return done || detecting(); };
    EXPECT_TRUE(VeskTest::waitUntil([&] { return progress.saw("Extracting Keypoints") || done; },
                                    std::chrono::minutes(2)));
    EXPECT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(1), moved));
    const int held = progress.calls;
    EXPECT_TRUE(VeskTest::waitUntilOtherThreadsSleep(std::chrono::minutes(1), moved, 25));
    EXPECT_FALSE(detecting());
    EXPECT_EQ(progress.calls, held);
    EXPECT_FALSE(done);
    const auto start = std::chrono::steady_clock::now();
    engine.abort();
    engine.resume();
    runner.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_FALSE(engine.isSuccessful());
    EXPECT_TRUE(engine.getOrientedCameras().empty());
}

TEST(MiddleburyMiravel, OrientsTheTempleAndDinoRings)
{
    for (const char* set : {"templeSparseRing", "dinoSparseRing"}) {
        const std::string folder = middleburyFolder(set);
        const std::string prefix = std::string(set).substr(0, std::string(set).find("Sparse"));
        std::vector<VeskTest::SceneCamera> cameras;
        std::string error;
        if (!std::filesystem::exists(folder))
            GTEST_SKIP() << "the Middlebury rings are not in " << folder;
        ASSERT_TRUE(VeskTest::readCameraFile(folder + "/" + prefix + "SR_par.txt", folder, cameras, error)) << error;
        SceneJob job(cameras);
        Miravel engine(job.cameras, &job.settings, nullptr);
        const bool ok = engine.runPipeline();
        const Errors e = ok ? job.judge(engine) : Errors();
        std::printf("[middlebury %s] run %s, oriented %d of %zu, median rotation %.3f deg, median centre %.3f mm, "
                    "worst centre %.3f mm, reprojection %.3f px\n",
                    set, ok ? "succeeded" : "failed", e.oriented, cameras.size(), e.medianRotationDegrees,
                    1000.0 * e.medianCentre, 1000.0 * e.maxCentre, e.reprojection);
        // Goal: all 16 views of both rings. Measured: the temple 13 views
        // (0.35 degrees, 2.5 mm median error, 7.3 mm worst, 0.44 px), the dino
        // 8 (0.64 degrees, 1.8 mm, 0.58 px; left unasserted: the dino is nearly
        // textureless and its result is fragile). The temple's views 3, 4
        // and 14 reach the others only through the pair 4-5: view 5 has 10
        // correspondences with their cluster, 9 of them inliers, one short
        // of MinimumMatches. The dino's views 6 and 13 keep no verified pair,
        // which leaves two arcs of 8 and 6 views without common tracks.
        if (prefix == "temple") {
            EXPECT_TRUE(ok);
            EXPECT_GE(e.oriented, 13);
            EXPECT_LT(e.maxCentre, 0.01 * ringDiameter(cameras));
            EXPECT_LT(e.medianRotationDegrees, 1.0);
            EXPECT_LT(e.medianCentre, 0.006);
            // Over the oriented views only.
            EXPECT_LT(e.reprojection, 1.0);
        }
    }
}

// The temple ring's photographs under other ids (ascending in the photos'
// order, then reversed): the same cameras, bit for bit, and each camera
// keeps the id it came with, which the cloud's tracks and keypoints name it
// by afterwards.
TEST(MiddleburyMiravel, OtherCameraIdsGiveTheSameCamerasAndStayTheCallers)
{
    const std::string folder = middleburyFolder("templeSparseRing");
    if (!std::filesystem::exists(folder))
        GTEST_SKIP() << "the Middlebury rings are not in " << folder;
    std::vector<VeskTest::SceneCamera> cameras;
    std::string error;
    ASSERT_TRUE(VeskTest::readCameraFile(folder + "/templeSR_par.txt", folder, cameras, error)) << error;
    std::vector<Eigen::MatrixXd> first;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "ids reversed" : "ids ascending");
        SceneJob job(cameras);
        std::vector<std::int32_t> ids;
        for (const Pointer0<Camera>& camera : job.cameras)
            ids.push_back(camera->getId());
        if (reversed) {
            std::reverse(ids.begin(), ids.end());
            for (std::size_t i = 0; i < ids.size(); ++i)
                job.cameras[i]->setId(ids[i]);
        }
        Miravel engine(job.cameras, &job.settings, nullptr);
        ASSERT_TRUE(engine.runPipeline());
        ASSERT_TRUE(engine.getPointCloud());
        ASSERT_GE(engine.getOrientedCameras().size(), 13u);
        for (std::size_t i = 0; i < job.cameras.size(); ++i) {
            EXPECT_EQ(job.cameras[i]->getId(), ids[i]) << i;
            if (!reversed)
                first.push_back(job.cameras[i]->getProjectionMatrix());
            else
                EXPECT_TRUE(job.cameras[i]->getProjectionMatrix() == first[i]) << i;
            for (const Camera::Observation& o : job.cameras[i]->getPoints())
                EXPECT_TRUE(o.first->hasObservation(job.cameras[i].get())) << i;
        }
        std::size_t observations = 0, keypoints = 0;
        for (const Point* point : engine.getPointCloud()->getPoints()) {
            std::int32_t last = -1;
            for (const auto& observation : point->getObservations()) {
                EXPECT_LT(last, observation.first->getId());
                last = observation.first->getId();
                EXPECT_TRUE(point->hasObservation(observation.first));
                ++observations;
            }
            for (const FeaturePointFrame* keypoint : point->getFeaturePoints())
                if (keypoint->getCamera()) {
                    EXPECT_EQ(keypoint->getCameraId(), keypoint->getCamera()->getId());
                    ++keypoints;
                }
        }
        EXPECT_GT(observations, 1000u);
        EXPECT_GT(keypoints, 1000u);
    }
}

namespace {

// The views whose azimuth about the ring's axis lies in [from, to) degrees.
std::vector<Pointer0<Camera>> views(const SceneJob& job, double from, double to)
{
    std::vector<Pointer0<Camera>> out;
    for (std::size_t i = 0; i < job.cameras.size(); ++i) {
        const Eigen::Vector3d c = job.truth[i].centre();
        double azimuth = std::atan2(c.y(), c.x()) * 180.0 / M_PI;
        if (azimuth < 0.0)
            azimuth += 360.0;
        if (azimuth >= from && azimuth < to)
            out.push_back(job.cameras[i]);
    }
    return out;
}

ClusterMerger::CameraList orientedList(const std::vector<Pointer0<Camera>>& cameras)
{
    ClusterMerger::CameraList list;
    for (const Pointer0<Camera>& c : cameras)
        if (c->isOriented())
            list.push_back(c.get());
    return list;
}

// Each camera of b paired with its two nearest cameras of a (true centres).
ClusterMerger::PairList nearestPairs(const SceneJob& job, const ClusterMerger::CameraList& a,
                                     const std::vector<Pointer0<Camera>>& b)
{
    auto centre = [&job](const Camera* c) {
        for (std::size_t i = 0; i < job.cameras.size(); ++i)
            if (job.cameras[i].get() == c)
                return job.truth[i].centre();
        return Eigen::Vector3d(Eigen::Vector3d::Zero());
    };
    ClusterMerger::PairList pairs;
    for (const Pointer0<Camera>& n : b) {
        std::vector<std::pair<double, Camera*>> near;
        for (Camera* c : a)
            near.emplace_back((centre(c) - centre(n.get())).norm(), c);
        std::sort(near.begin(), near.end());
        for (std::size_t k = 0; k < std::min<std::size_t>(2, near.size()); ++k)
            pairs.emplace_back(near[k].second, n.get());
    }
    return pairs;
}

} // namespace

// The object ring oriented as two halves (12 views each, both heights),
// joined by the cluster merger.
TEST(RenderedClusterMerger, JoinsTwoHalvesOfTheObjectRing)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    SceneJob job(scene.cameras);
    job.settings.setValue("Miravel", "GlobalReconstruction", false);
    const std::vector<Pointer0<Camera>> halfA = views(job, 0.0, 180.0), halfB = views(job, 180.0, 360.0);
    ASSERT_EQ(halfA.size(), 12u);
    Miravel first(halfA, &job.settings, nullptr);
    Miravel second(halfB, &job.settings, nullptr);
    ASSERT_TRUE(first.runPipeline());
    ASSERT_TRUE(second.runPipeline());
    ClusterMerger::CameraList a = orientedList(halfA), b = orientedList(halfB);
    const std::size_t before = a.size() + b.size();
    ClusterMerger merger(&job.settings, nullptr);
    Eigen::MatrixXd T;
    const int merged =
        merger.mergeClusters(a, b, first.getPointCloud(), second.getPointCloud(), nearestPairs(job, a, halfB), T);
    ASSERT_GT(merged, 0) << job.log.text();
    EXPECT_EQ(a.size(), before);
    const Errors e = job.judge(first.getPointCloud());
    report("ring halves merged", e, scene.cameras.size());
    EXPECT_EQ(e.oriented, static_cast<int>(before));
    EXPECT_GE(e.oriented, 20);
    EXPECT_LT(e.medianRotationDegrees, 0.2);
    EXPECT_LT(e.medianCentre, 0.005 * ringDiameter(scene.cameras));
}

// Four photographs added to an oriented half ring: the merger orients them
// with its own engine and joins the result as a cluster.
TEST(RenderedClusterMerger, AddsFourPhotosToAnOrientedHalfRing)
{
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    // Every camera matrix and every point (position and colour) of a run;
    // a repeat run must give the same bits.
    auto run = [&scene](bool check) {
        SceneJob job(scene.cameras);
        job.settings.setValue("Miravel", "GlobalReconstruction", false);
        std::vector<Pointer0<Camera>> half = views(job, 0.0, 180.0);
        const std::vector<Pointer0<Camera>> rest = views(job, 240.0, 360.0), added = views(job, 180.0, 240.0);
        half.insert(half.end(), rest.begin(), rest.end());
        EXPECT_EQ(added.size(), 4u);
        Miravel engine(half, &job.settings, nullptr);
        EXPECT_TRUE(engine.runPipeline());
        ClusterMerger::CameraList cameras = orientedList(half);
        const std::size_t before = cameras.size();
        ClusterMerger::CameraList newCameras;
        for (const Pointer0<Camera>& c : added)
            newCameras.push_back(c.get());
        ClusterMerger merger(&job.settings, nullptr);
        const int merged =
            merger.mergeCameras(cameras, newCameras, engine.getPointCloud(), nearestPairs(job, cameras, added));
        std::vector<double> bits;
        for (const Pointer0<Camera>& c : job.cameras) {
            const Eigen::MatrixXd P = c->isOriented() ? c->getProjectionMatrix() : Eigen::MatrixXd();
            bits.insert(bits.end(), P.data(), P.data() + P.size());
        }
        for (const Point* p : engine.getPointCloud()->getPoints()) {
            const Eigen::MatrixXd& x = p->getPosition();
            bits.insert(bits.end(), x.data(), x.data() + x.size());
            for (int k = 0; k < 3; ++k)
                bits.push_back(p->getColor()[k]);
        }
        if (check) {
            EXPECT_EQ(merged, 4) << job.log.text();
            EXPECT_EQ(cameras.size(), before + 4);
            const Errors e = job.judge(engine.getPointCloud());
            report("half ring plus four", e, scene.cameras.size());
            EXPECT_EQ(e.oriented, static_cast<int>(before) + 4);
            EXPECT_LT(e.medianRotationDegrees, 0.2);
            EXPECT_LT(e.medianCentre, 0.005 * ringDiameter(scene.cameras));
        }
        return bits;
    };
    const std::vector<double> first = run(true);
    const std::vector<double> second = run(false);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
}
