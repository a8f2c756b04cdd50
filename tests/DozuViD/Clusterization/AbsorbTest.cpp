/*
 * Checks what happens when one cluster of cameras absorbs another: which tracks keep or gain a 3-D
 * position, and which calibration the joined cameras use. The scenes are synthetic, so recovered
 * positions can be compared with the true points. The clusters work on the scene's own cameras and
 * tracks, so a merge also shows in those. Each recovery setting therefore gets a fresh scene.
 */
#include <gtest/gtest.h>

#include "ClusterScene.h"
#include "DozuViD/Clusterization/ViewCluster.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"

using namespace DozuViD;
using ClusterTest::CameraModel;
using ClusterTest::ClusterScene;

namespace {

ClusterTest::SceneOptions threeViews(CameraModel model = CameraModel::Euclidean)
{
    ClusterTest::SceneOptions o;
    o.dataset.numCameras = 3;
    o.dataset.cameraAngleStep = 0.3;
    o.dataset.numPoints = 30;
    o.dataset.onlyInImage = true;
    o.model = model;
    o.minSharedTracks = 3;
    return o;
}

} // namespace

TEST(Absorb, RecoversTracksThatSpanBothClusters)
{
    for (bool recovery : {true, false}) {
        ClusterScene scene(threeViews());
        // The cameras get their true poses, so a track positioned from correct observations must
        // match its true point to within 1e-6.
        for (std::size_t i = 0; i < 3; ++i)
            scene.poseFromTruth(i);
        VeskCore::SettingsXml settings;
        settings.setValue("Miravel", "PointRecovery", recovery);
        ViewCluster first(scene.matches, ViewCluster::CameraVector{scene.cameras[0], scene.cameras[1]}, 0, &settings);
        ViewCluster second(scene.matches, scene.cameras[2], 2, &settings);
        // One track has a wrong observation in the absorbed camera.
        Point* wrong = scene.tracks[1];
        Eigen::MatrixXd uv(2, 1);
        uv << 5.0, 5.0; // far from where camera 2 sees it
        wrong->addObservation(scene.cameras[2].get(), uv);
        // Counted before the merge and including the wrong track, which is why tracks - 1 are
        // expected back.
        const std::size_t tracks = first.getPoints().size();
        VeskTest::LogCapture log;
        first.absorb(second);
        EXPECT_TRUE(log.contains("Clusters Merged."));
        ASSERT_EQ(first.size(), 3u);
        // The absorbed cluster's cameras go in front of the existing ones.
        EXPECT_EQ(first.getCameras().front().get(), scene.cameras[2].get());
        // This count is 0 in both runs, even when tracks have gained a position in the cluster.
        EXPECT_EQ(first.getReconstructedPointCount(), 0);
        int recovered = 0;
        for (Point* t : first.getPoints()) {
            Eigen::MatrixXd X;
            // A track without a position in this cluster is skipped, so recovered counts the
            // positioned ones.
            if (!t->getClusterPosition(&first, X))
                continue;
            ++recovered;
            // The scene's tracks and the true points share their index, so finding the track by
            // pointer gives the point to compare with.
            for (std::size_t p = 0; p < scene.tracks.size(); ++p)
                if (scene.tracks[p] == t)
                    EXPECT_LT((Eigen::Vector3d(X.col(0)) - scene.truth.points[p]).norm(), 1e-6);
        }
        if (recovery) {
            EXPECT_EQ(static_cast<std::size_t>(recovered), tracks - 1) << "all but the wrong one";
            // Its worst observation went, and two views are too few.
            EXPECT_FALSE(wrong->hasObservation(scene.cameras[2].get()));
            EXPECT_FALSE(wrong->hasClusterPosition(&first));
        } else {
            // Nothing can be positioned and every track lies in the joined
            // cameras: all of them go.
            EXPECT_EQ(recovered, 0);
            EXPECT_TRUE(first.getPoints().empty());
        }
    }
}

TEST(Absorb, CopiesOfOneSourceAreSharedAgain)
{
    ClusterScene scene(threeViews(CameraModel::Varying));
    VeskCore::SettingsXml settings;
    ViewCluster a(scene.matches, scene.cameras[0], 0, &settings);
    ViewCluster b(scene.matches, scene.cameras[1], 1, &settings);
    const auto copyA = scene.cameras[0]->getCalibration();
    const auto copyB = scene.cameras[1]->getCalibration();
    // With this model each cluster gives its camera its own copy of the one source calibration, so
    // the two differ until the merge.
    ASSERT_NE(copyA.get(), copyB.get());
    a.absorb(b);
    // The joined list starts with b's camera, whose copy is kept.
    EXPECT_EQ(scene.cameras[0]->getCalibration().get(), copyB.get());
    EXPECT_EQ(scene.cameras[1]->getCalibration().get(), copyB.get());
    EXPECT_EQ(a.getCalibrationCopies().size(), 1u);
    // The kept copy must still lead back to the calibration it was made from.
    EXPECT_EQ(a.getSourceCalibration(copyB).get(), scene.calibrations[0].get());

    // Autocalibrated copies stay apart.
    ClusterScene projective(threeViews(CameraModel::Projective));
    ViewCluster c(projective.matches, projective.cameras[0], 0, &settings);
    ViewCluster d(projective.matches, projective.cameras[1], 1, &settings);
    c.absorb(d);
    EXPECT_NE(projective.cameras[0]->getCalibration().get(), projective.cameras[1]->getCalibration().get());
}
