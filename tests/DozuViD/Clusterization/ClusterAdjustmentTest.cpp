/*
 * Checks the bundle adjustment that a ViewCluster runs over its own cameras and tracks, on a
 * synthetic ring of views whose true poses are known. Ring builds the scene, moves the poses
 * slightly off the truth and hands cameras and settings to the cluster. The tests then adjust, and
 * compare poses, calibration, log lines and return values with the truth or with a copy taken
 * beforehand. Settings have to be written before the adjustment that is to read them.
 */
#include <gtest/gtest.h>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::ClusterScene;

namespace {

// Sixteen cameras on a ring around a cylinder of points (each point seen
// by about six of them), 0.5 px noise, the cameras posed near the truth.
ClusterTest::SceneOptions adjustmentRingOptions(ClusterTest::CameraModel model = ClusterTest::CameraModel::Euclidean)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 16;
    o.dataset.numPoints = 600;
    o.dataset.pointShape = VeskTest::SyntheticPointShape::Cylinder;
    o.dataset.maxViewAngle = 1.3;
    o.dataset.onlyInImage = true;
    o.dataset.minViews = 3;
    // Camera heights vary, so that the principal point is held.
    o.dataset.cameraHeightWave = 2.0;
    o.noise.pixelSigma = 0.5;
    o.model = model;
    return o;
}

// The cluster is given the address of settings and the cameras of scene. Members are destroyed in
// reverse order, so cluster has to stay the last one declared.
struct Ring {
    ClusterScene scene;
    VeskCore::SettingsXml settings;
    std::unique_ptr<ViewCluster> cluster;

    explicit Ring(const ClusterTest::SceneOptions& o, double poseNoise = 0.002) : scene(o)
    {
        VeskTest::SyntheticRandom draw(5);
        // Each camera gets its own small motion, the shift drawn ten times as wide as the turn:
        // 0.002 gives 0.02. Camera 0 keeps its true pose, but its numbers are drawn all the same,
        // so the draws of the later cameras do not depend on that exception.
        for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
            Eigen::Matrix4d moved = Eigen::Matrix4d::Identity();
            moved.block<3, 3>(0, 0) = draw.smallRotation(poseNoise);
            moved.block<3, 1>(0, 3) = draw.gaussian3(poseNoise * 10.0);
            if (i == 0)
                moved.setIdentity();
            scene.poseFromTruth(i, moved);
        }
        cluster.reset(new ViewCluster(scene.matches, ViewCluster::CameraVector(scene.cameras), 0, &settings));
    }
    std::vector<Camera*> cameras() const
    {
        std::vector<Camera*> out;
        for (const auto& c : cluster->getCameras())
            out.push_back(c.get());
        return out;
    }
    // Looks the cameras up by pointer, because the cluster need not list them in the scene's
    // order. Entry i of the result belongs to cams[i] as long as every camera passed in comes from
    // this scene; a foreign one would be left out and shift the rest.
    std::vector<VeskTest::SyntheticCamera> truthOf(const std::vector<Camera*>& cams) const
    {
        std::vector<VeskTest::SyntheticCamera> out;
        for (Camera* c : cams)
            for (std::size_t i = 0; i < scene.cameras.size(); ++i)
                if (scene.cameras[i].get() == c)
                    out.push_back(scene.trueCamera(i));
        return out;
    }
};

} // namespace

TEST(ClusterAdjustment, FinalAdjustmentRestoresTheRing)
{
    Ring ring(adjustmentRingOptions());
    ring.settings.setValue("Miravel", "AdjustInternalParametersOnFinalBa", false);
    const Eigen::MatrixXd K = ring.scene.calibrations[0]->getK();
    VeskTest::LogCapture log;
    ASSERT_TRUE(ring.cluster->performFinalAdjustment(false));
    EXPECT_TRUE(log.contains("Perfoming final metric adjustment.")) << log.text();
    EXPECT_EQ(ring.scene.calibrations[0]->getK(), K);
    EXPECT_TRUE(log.contains("Final Bundle Adjustment done! Final Points: "));
    const auto cams = ring.cameras();
    const ClusterTest::Alignment a = ClusterTest::alignToTruth(cams, ring.truthOf(cams));
    EXPECT_LT(a.medianRotationDegrees, 0.1);
    EXPECT_LT(a.maxRotationDegrees, 0.2);
    EXPECT_LT(a.maxCentreError, 0.002 * a.sceneSize);
    // An error of 0.5 px in each coordinate has a mean length of 0.5 * sqrt(pi / 2), about 0.63
    // px. The lower bound matters too: a value near zero would mean that the noise was not
    // measured.
    const double error = ClusterTest::meanReprojectionError(cams, ring.scene.tracks, ring.cluster.get());
    EXPECT_GT(error, 0.3);
    EXPECT_LT(error, 0.8);
    int positioned = 0;
    for (Point* t : ring.cluster->getPoints())
        positioned += t->hasClusterPosition(ring.cluster.get());
    EXPECT_GT(positioned, 550);

    // The last clean-up keeps the consistent tracks and records their error.
    ring.cluster->cleanUpPoints(2, 9.0);
    EXPECT_GT(ring.cluster->getReprojectionError(), 0.2);
    EXPECT_LT(ring.cluster->getReprojectionError(), 0.6);
}

// The poses start at the truth and the focal length 3 % long, 1030 for 1000, so the calibration is
// what has to move. The setting is left untouched at first, and the log line shows that intrinsics
// are then refined.
TEST(ClusterAdjustment, RefinesTheSharedFocalLength)
{
    ClusterTest::SceneOptions o = adjustmentRingOptions(ClusterTest::CameraModel::Varying);
    o.initialFocal = 1030.0;
    o.noise.pixelSigma = 0.2;
    Ring ring(o, 0.0);
    VeskTest::LogCapture log;
    ASSERT_TRUE(ring.cluster->performFinalAdjustment(false));
    EXPECT_TRUE(log.contains("Perfoming final metric and internal adjustment."));
    EXPECT_NEAR(ring.scene.calibrations[0]->getK()(0, 0), 1000.0, 2.0);
    EXPECT_NEAR(ring.scene.calibrations[0]->getK()(1, 2), 480.0, 2.0);
    EXPECT_LT(ClusterTest::meanReprojectionError(ring.cameras(), ring.scene.tracks, ring.cluster.get()), 0.4);

    // Without internal refinement nothing of the calibration moves.
    ring.settings.setValue("Miravel", "AdjustInternalParametersOnFinalBa", false);
    const Eigen::MatrixXd K = ring.scene.calibrations[0]->getK();
    log.clear();
    ASSERT_TRUE(ring.cluster->performFinalAdjustment(false));
    EXPECT_TRUE(log.contains("Perfoming final metric adjustment."));
    EXPECT_EQ(ring.scene.calibrations[0]->getK(), K);
}

TEST(ClusterAdjustment, AWeaklyLinkedCameraIsLeftOut)
{
    Ring ring(adjustmentRingOptions());
    // Camera 4 keeps only five of its observations.
    Camera* weak = ring.scene.cameras[4].get();
    int kept = 0;
    // The counter rises only for tracks that see the camera, since the tests before it
    // short-circuit. The first five find it at 0 to 4 and stay; from the sixth on the observation
    // is removed.
    for (Point* t : ring.scene.tracks)
        if (t && t->hasObservation(weak) && kept++ >= 5)
            t->removeObservation(weak);
    const Eigen::MatrixXd before = weak->getProjectionMatrix();
    std::int32_t iterations = 0;
    // Both calls differ in the twelfth argument alone. With false the weak camera stays in the
    // cluster, unadjusted; with true it is dropped, so that call has to come second. The iteration
    // count shows that an adjustment really ran while the pose stayed.
    ASSERT_TRUE(ring.cluster->bundleAdjustCluster(false, 1e300, 4.0, 0, false, false, false, false, false, 1, 50,
                                                  false, false, iterations));
    EXPECT_GT(iterations, 0);
    EXPECT_EQ(weak->getProjectionMatrix(), before);
    EXPECT_EQ(ring.cluster->size(), 16u);
    ASSERT_TRUE(ring.cluster->bundleAdjustCluster(false, 1e300, 4.0, 0, false, false, false, false, false, 1, 50,
                                                  true, false, iterations));
    EXPECT_EQ(ring.cluster->size(), 15u) << "restricted to the adjusted views";
}

// Two cameras give a track two keypoints at most, so nothing is left to adjust. The call has to
// report failure and leave the poses as they were.
TEST(ClusterAdjustment, NoTrackOfThreeKeypointsAborts)
{
    ClusterTest::SceneOptions o = adjustmentRingOptions();
    o.cameraSubset = {0, 1};
    o.dataset.minViews = 2;
    Ring ring(o);
    VeskTest::LogCapture log;
    const Eigen::MatrixXd before = ring.scene.cameras[1]->getProjectionMatrix();
    std::int32_t iterations = 0;
    EXPECT_FALSE(ring.cluster->bundleAdjustCluster(false, 1e300, 4.0, 0, false, false, false, false, false, 1, 10,
                                                   false, false, iterations));
    EXPECT_TRUE(log.contains("Zero points found. Aborting BA."));
    EXPECT_EQ(ring.scene.cameras[1]->getProjectionMatrix(), before);
}
