/*
 * Runs Linkage on synthetic scenes and checks how it joins single views into clusters. The scene
 * builders set the cameras, points and noise; orient() runs the clustering, adjusts the largest
 * cluster and compares it with the truth. The tests cover accuracy, repeatability, the order of
 * growth and the cases in which nothing may be joined. The clusters returned by run() belong to
 * the caller, so each test or helper deletes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/Linkage.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::ClusterScene;

namespace {

// Sixty cameras on a ring around a cylinder, 0.5 px noise and 20 % of the
// observations moved 20 to 60 px (wrong links).
ClusterTest::SceneOptions ringScene()
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 60;
    o.dataset.cameraHeightWave = 1.0;
    o.dataset.targetJitter = 1.0;
    o.dataset.numPoints = 2500;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.dataset.maxViewAngle = 1.0;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    o.noise.pixelSigma = 0.5;
    o.noise.outlierFraction = 0.2;
    o.minSharedTracks = 10;
    return o;
}

// Sixty cameras on a 10 x 6 grid above uneven ground, the same noise.
ClusterTest::SceneOptions gridScene()
{
    // Starts from the ring so that noise, wrong links and view limits stay equal; only layout and
    // shape are replaced. Sixty cameras in 10 columns give the 6 rows.
    ClusterTest::SceneOptions o = ringScene();
    o.dataset.cameraHeightWave = 0.0;
    o.dataset.targetJitter = 0.5;
    o.dataset.cameraLayout = VeskTest::SyntheticCameraLayout::Grid;
    o.dataset.gridColumns = 10;
    o.dataset.gridSpacing = 2.0;
    o.dataset.gridHeight = 10.0;
    o.dataset.cameraHeightJitter = 0.5;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Box;
    o.dataset.pointExtent = Eigen::Vector3d(12.0, 1.5, 8.0);
    o.dataset.maxViewAngle = 0.0;
    return o;
}

// What one run achieved. The count and errors concern the largest cluster, whereas projections
// holds a matrix for each scene camera, inside that cluster or not.
struct Orientation {
    std::size_t oriented = 0;
    ClusterTest::Alignment alignment;
    double reprojection = 0.0;
    std::vector<Eigen::MatrixXd> projections;
};

// Clusters the scene's views and measures the largest cluster.
Orientation orient(ClusterScene& scene, const VeskCore::Settings& settings)
{
    std::list<ViewCluster*> clusters;
    {
        // The inner scope ends the Linkage before the clusters are used, so they have to outlive
        // it.
        Linkage linkage(nullptr, scene.matches, ViewCluster::CameraVector(scene.cameras), {}, &settings);
        clusters = linkage.run(nullptr);
    }
    // The list must not be empty, as the iterator is dereferenced at once. On equal sizes the
    // first cluster wins.
    ViewCluster* largest = *std::max_element(clusters.begin(), clusters.end(),
                                             [](ViewCluster* a, ViewCluster* b) { return a->size() < b->size(); });
    largest->performFinalAdjustment(false);
    Orientation o;
    std::vector<Camera*> cams;
    std::vector<VeskTest::SyntheticCamera> truth;
    // The cluster keeps its cameras in its own order. Going through the scene's indices instead
    // keeps each camera paired with its true counterpart.
    for (std::size_t i = 0; i < scene.cameras.size(); ++i)
        for (const auto& c : largest->getCameras())
            if (c.get() == scene.cameras[i].get()) {
                cams.push_back(c.get());
                truth.push_back(scene.trueCamera(i));
            }
    o.oriented = cams.size();
    o.alignment = ClusterTest::alignToTruth(cams, truth);
    // Needs the cluster itself, so it comes before the deletion below.
    o.reprojection = ClusterTest::meanReprojectionError(cams, scene.tracks, largest);
    for (const auto& c : scene.cameras)
        o.projections.push_back(c->getProjectionMatrix());
    for (ViewCluster* c : clusters)
        delete c;
    return o;
}

} // namespace

TEST(Linkage, OrientsARingAndAGridOfSixtyViews)
{
    for (const auto& options : {ringScene(), gridScene()}) {
        const char* what = options.dataset.cameraLayout == VeskTest::SyntheticCameraLayout::Grid ? "grid" : "ring";
        ClusterScene scene(options);
        VeskCore::SettingsXml settings;
        const Orientation o = orient(scene, settings);
        // At least 57 of 60 views, or 95 %, must end up in one cluster.
        EXPECT_GE(o.oriented, 57u) << what;
        EXPECT_LT(o.alignment.medianRotationDegrees, 0.1) << what;
        EXPECT_LT(o.alignment.maxCentreError, 0.005 * o.alignment.sceneSize) << what;
        // Gaussian noise of 0.5 px on each axis has a mean length of about 0.63 px. Wrong links
        // must not count: a fifth of the observations at 20 px would alone add 4 px.
        EXPECT_LT(o.reprojection, 0.7) << what;
    }
}

TEST(Linkage, RepeatedRunsGiveTheSameCameras)
{
    ClusterTest::SceneOptions options = ringScene();
    options.dataset.numCameras = 20;
    options.dataset.numPoints = 800;
    VeskCore::SettingsXml settings;
    // Two scenes from equal options, because orienting one changes its cameras and a second run on
    // it would start elsewhere.
    ClusterScene first(options), second(options);
    const Orientation a = orient(first, settings);
    const Orientation b = orient(second, settings);
    EXPECT_EQ(a.oriented, 20u);
    ASSERT_EQ(a.projections.size(), b.projections.size());
    for (std::size_t i = 0; i < a.projections.size(); ++i)
        EXPECT_EQ(a.projections[i], b.projections[i]) << i;
}

TEST(Linkage, GrowsOneViewAtATimeAndRelaxesOnlyWhenStuck)
{
    // Two groups of four cameras that share nothing.
    ClusterTest::SceneOptions o = ringScene();
    o.dataset.numCameras = 24;
    o.dataset.numPoints = 800;
    o.noise.outlierFraction = 0.0;
    // Neighbours within each group of four overlap, but the groups lie eight positions apart on
    // the ring.
    o.cameraSubset = {0, 1, 2, 3, 12, 13, 14, 15};
    ClusterScene scene(o);
    VeskCore::SettingsXml settings;
    VeskTest::LogCapture log;
    Linkage linkage(nullptr, scene.matches, ViewCluster::CameraVector(scene.cameras), {}, &settings);
    std::list<ViewCluster*> clusters = linkage.run(nullptr);
    ASSERT_EQ(clusters.size(), 2u) << log.text();
    EXPECT_EQ(clusters.front()->size(), 4u);
    EXPECT_EQ(log.count("Relaxing sequential constraint."), 2) << "once to seed the second group, once at the end";
    // Every merge after a seed adds one view.
    const std::vector<Linkage::MergeStep> record = linkage.getMergeRecord();
    // Each merge lowers the number of clusters by one, so going from eight views to two clusters
    // takes six, the seeds included.
    EXPECT_EQ(record.size(), 6u);
    for (ViewCluster* c : clusters)
        delete c;
}

TEST(Linkage, StopsWithoutEvidenceOrWhenAborted)
{
    ClusterTest::SceneOptions o = ringScene();
    o.dataset.numCameras = 6;
    o.dataset.numPoints = 200;
    ClusterScene scene(o);
    VeskCore::SettingsXml settings;
    // Case 0 has the flag unset and the scene's own matches, yet 200 points give too little
    // evidence to join anything. Case 1 sets the flag before the run starts.
    for (int abort = 0; abort < 3; ++abort) {
        std::atomic<bool> flag(abort == 1);
        // abort 2: no view matches at all.
        const ViewCluster::ViewMatchList matches = abort == 2 ? ViewCluster::ViewMatchList() : scene.matches;
        VeskTest::LogCapture log;
        Linkage linkage(&flag, matches, ViewCluster::CameraVector(scene.cameras), {}, &settings);
        std::list<ViewCluster*> clusters = linkage.run(nullptr);
        EXPECT_EQ(clusters.size(), 6u) << abort;
        EXPECT_TRUE(linkage.getMergeRecord().empty());
        // Relaxing the constraint is not even tried in these cases.
        EXPECT_FALSE(log.contains("Relaxing"));
        for (ViewCluster* c : clusters)
            delete c;
    }
    // One camera: nothing to pair.
    Linkage one(nullptr, scene.matches, {scene.cameras[0]}, {}, &settings);
    std::list<ViewCluster*> clusters = one.run(nullptr);
    EXPECT_EQ(clusters.size(), 1u);
    delete clusters.front();
}
